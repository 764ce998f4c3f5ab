#pragma once
// The run of the line test page: configure the tester, the layer 1 and layer
// 2 checks, then the data call from B1 to B2 and back. It asks the tester
// through TesterRequests and writes its results into the page model; the page
// observes the model and the hooks below.
#include <functional>
#include <string>

#include "lintor/pages/report_model.h"
#include "lintor/runs/tester_requests.h"
#include "lintor/runs/watched_pause.h"
#include "lintor/session/lintor_state.h"

namespace lintor {

inline constexpr int kDataCallCount = 2;  // 0: B1 -> B2, 1: B2 -> B1

// What the run reads from the rest of the program when it starts.
struct LineRunInput {
    std::string busType;  // "U..." or "S..."
    bool anyTerminator = false;
    std::string b1Number, b2Number, speechNumber;
};

// What the run changes outside its page model, as the window keeps it.
struct LineRunShared {
    bool* pagePassed;
    int* currentTest;
    WatchedPause* pauseMs;
};

struct LineRunView {
    std::function<void(int call)> callStarted;  // the page blinks the call's cell
    std::function<void()> callEnded;
    std::function<void()> changed;  // the page shows the model
};

class LineRun {
public:
    LineRun(LintorState& state, report::LinePage& page, TesterRequests& tester, LineRunShared shared,
            LineRunView view);

    // From the configuration to the last data call (or StopTest). Returns
    // false when AbortAll ended it; the page is then left as it stands.
    bool Run(const LineRunInput& input);

private:
    void Notify(const std::function<void()>& hook) const;

    LintorState& state_;
    report::LinePage& page_;
    TesterRequests& tester_;
    LineRunShared shared_;
    LineRunView view_;
};

}  // namespace lintor
