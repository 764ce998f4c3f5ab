#pragma once
// The run of the services page: each ticked service in a fixed order, one
// request each, except the four identification services and the three
// forwarding services, which share one request per group. It asks the tester
// through TesterRequests and writes its results into the page model; the page
// observes the model and the hooks below.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "devlink/devlink.h"
#include "lintor/session/lintor_state.h"
#include "lintor/runs/services_rules.h"
#include "lintor/runs/tester_requests.h"
#include "lintor/runs/watched_pause.h"
#include "lintor/pages/report_model.h"

namespace lintor {

// The number tests (M.S.N. and sub-address) always leave the tester this long.
inline constexpr int kPauseAfterNumberTestMs = 10000;
inline constexpr int kServiceBlinkMs = 10;

// The supplementary rows that share one request.
inline constexpr int kIdentificationFirstRow = 3;  // 3..6: C.L.I.P., C.L.I.R., C.O.L.P., C.O.L.R.
inline constexpr int kIdentificationLastRow = 6;
inline constexpr int kForwardingFirstRow = 7;      // 7..9: busy, no reply, unconditional
inline constexpr int kForwardingLastRow = 9;
inline constexpr int kSubAddressRow = 1;

struct ServicesRunView {
    // TestActive changed for run index k (the page blinks its caption).
    std::function<void(bool active, int k)> stepActive;
    std::function<void()> changed;  // the page shows the model
};

// What the run reads from the rest of the program when it starts.
struct ServicesRunInput {
    std::string busType;          // Lintorresult(0): "U..." or "S..."
    std::string layer2Protocol;   // Lintorresult(4)
    bool anyTerminator = false;   // one of FormStartUp's Check1(0..2) is ticked
    std::string b1Number, b2Number, speechNumber;
    std::array<int, kSupplementaryServiceCount> supplementaryBearer{};
};

// The supplementary code of each row, in the order of the page.
inline constexpr std::array<int, kSupplementaryServiceCount> kSupplementaryCodes{
    1, 2, 4, 0, 0, 0, 0, 6, 6, 6, 8, 9, 3, 11, 12, 13, 14, 15, 16, 17, 7, 5, 19, 18};
inline constexpr int kMsnCodePointToPoint = 10;

// A forwarding number as the tester dials it on its own line: without a
// leading "0".
std::string WithoutTrunkPrefix(const std::string& number);

class ServicesRun {
public:
    ServicesRun(LintorState& state, report::ServicesPage& page, TesterRequests& tester, ServicesRunView view);

    // RunServicesTest from the first service to the last (or StopTest /
    // AbortAll). Returns false when AbortAll ended it.
    bool Run(const ServicesRunInput& input);

    int PauseMs = 0;
    int CurrentTest = 0;
    bool TestActive = false;
    bool PagePassed = false;

private:
    bool Configure(const ServicesRunInput& input, const std::string& b1, const std::string& b2);
    bool CallSupplementary(int code, int bearer, const std::string& number, const std::string& subAddress);
    void Pass(int k);
    void Fail(int k, long long code);
    void Judge(int k, std::int32_t pass, std::int32_t code);
    void Step(bool active, int k);

    LintorState& state_;
    report::ServicesPage& page_;
    TesterRequests& tester_;
    ServicesRunView view_;
    int noTermination_ = 0;
};

}  // namespace lintor
