#pragma once
// The run of the bit error page: configure the tester, start one bit error
// test with the page's choices, let its reports fill the seven result cells
// and judge the test by its final report. It asks the tester through
// TesterRequests and writes its results into the page model; the page, the
// messages and the inputs follow through the hooks below.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "devlink/devlink.h"
#include "lintor/session/lintor_state.h"
#include "lintor/pages/report_model.h"
#include "lintor/runs/page_numbers.h"
#include "lintor/runs/tester_requests.h"

namespace lintor {

inline constexpr int kBertBlinkMs = 50;
inline constexpr const char* kContinuousTime = "00:00";
// The time texts of BertCombo(0) "1 Minute", "15 Minutes", "1 Hour"; 3 is
// the user time, 4 continuous.
inline constexpr std::array<const char*, 3> kBertFixedTimes{"00:01", "00:15", "01:00"};
inline constexpr int kBertUserTimeChoice = 3;
inline constexpr int kBertContinuousChoice = 4;

// Combo indexes of the bit error page.
inline constexpr int kBertTimeCombo = 0;
inline constexpr int kBertChannelCombo = 1;
inline constexpr int kBertBearerCombo = 2;
inline constexpr int kBertPatternCombo = 3;

inline constexpr const char* kLoopBackRobotEntry = "Telvane Loop Back Robot";
// The robot's telephone number: a per-user setting, also the default of
// the stored user destination ("Bert User Number"). The default is a
// stand-in the operator replaces with its loop-back test line.
inline constexpr const char* kParametersSection = "Parameters";
inline constexpr const char* kLoopBackRobotNumberKey = "Loop Back Robot Number";
inline constexpr const char* kBertUserNumberKey = "Bert User Number";
inline constexpr const char* kDefaultLoopBackRobotNumber = "0800000000";
// The "Errors" cell of the seven G.821 results.
inline constexpr int kG821Errors = 0;
// What a refused or failed cell shows: the character drawn as a cross (the
// report keeps it as the cell's text).
inline constexpr const char* kG821FailedCaption = "\xC3\xBB";

// Messages of the message table.
inline constexpr int kMessageBertStoppedEarly = 5;
inline constexpr int kMessageBertNoErrors = 10;
inline constexpr int kMessageBertErrors = 11;
inline constexpr int kMessageAutoTestPassed = 12;
inline constexpr int kMessageAutoTestFailed = 13;

// The number a destination text dials: the robot's number for the robot
// entry, else what follows the first "=" (or the whole text) without blanks.
std::string BertDestinationNumber(const std::string& destination, const std::string& robotNumber);

// The BERT request's arguments from the page's choices.
BertArguments BertArgumentsOf(const report::BertPage& page, const std::string& robotNumber);

struct BertRunView {
    std::function<void(int entry)> message;  // restores the window and beeps first
    std::function<void(bool active)> testActive;
    std::function<void(bool enabled)> inputsEnabled;
    std::function<void()> changed;
};

struct BertRunInput {
    std::string busType;
    bool anyTerminator = false;
    std::string b1Number, b2Number, speechNumber;
    std::string robotNumber;
};

// The run's verdict and flags, shared with run control.
struct BertRunShared {
    bool* autoTest = nullptr;
    std::array<bool, report::kPageRunFlagCount>* pagePassed = nullptr;
    bool* pageRunFlag = nullptr;
    bool* bertInProgress = nullptr;
    bool* nextEnabled = nullptr;
};

// The look of the seven result cells: a failed cell shows the cross on red
// with its cause as tag; the others stream their text.
using G821Looks = std::array<report::ResultCell, report::kG821Count>;

// The looks as the seven values give them, where no run stands behind the
// values (New, a report shown in review): a cell holding the cross shows it.
// All seven crossed is a test that never ended (cut short or refused at
// once); each then carries kCutShortInReport as its cause.
G821Looks G821LooksOf(const std::array<std::string, report::kG821Count>& g821);

class BertRun {
public:
    BertRun(LintorState& state, report::BertPage& page, BertRunShared shared, TesterRequests& tester,
            BertRunView view);

    // RunBertTest. Returns false when AbortAll ended it.
    bool Run(const BertRunInput& input);
    // clearbert: empty captions on the cleared look.
    void Clear();

    int PauseMs = 0;
    bool TestActive = false;
    G821Looks looks;

private:
    bool RunSteps(const BertRunInput& input);
    void FailCell(int i, long long code);
    void Finish(bool autoTest);
    bool IsFinalRecord();

    LintorState& state_;
    report::BertPage& page_;
    BertRunShared shared_;
    TesterRequests& tester_;
    BertRunView view_;
};

}  // namespace lintor
