/*
 * Runs one bit error test from the page's choices and turns its reports into result cells, a
 * verdict and messages. Run wraps RunSteps, which configures the tester, waits out the pause left
 * by the previous run, starts the test and waits for its final record. StopTest still leads on to
 * Finish, whereas AbortAll leaves at once with false. LastJob in the shared state ties the steps
 * together: it must be 0 before the test starts, and IsFinalRecord puts it back to 0 after an
 * interim report.
 */
#include "lintor/runs/bert_run.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "devlink/devlink.h"
#include "lintor/pages/report.h"
#include "lintor/runs/cut_short.h"

namespace lintor {

namespace {

constexpr int kPauseAfterRunningMs = 100;
constexpr int kPauseAfterRefusedMs = 10000;

int Selected(const report::BertPage& page, int combo) { return page.combos[combo].selected; }

}  // namespace

// Blanks are removed last, so the robot's number loses them too: "Office = 0800 123" gives
// "0800123".
std::string BertDestinationNumber(const std::string& destination, const std::string& robotNumber) {
    std::string text = destination;
    if (text == kLoopBackRobotEntry) {
        text = robotNumber;
    } else if (const auto equals = text.find('='); equals != std::string::npos) {
        text = text.substr(equals + 1);
    }
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }), text.end());
    return text;
}

BertArguments BertArgumentsOf(const report::BertPage& page, const std::string& robotNumber) {
    BertArguments a;
    const int channel = Selected(page, kBertChannelCombo);
    // Entry 0 sends channel 1, entry 1 sends 2, and any other value sends 0.
    a.channel = channel == 0 ? 1 : channel == 1 ? 2 : 0;
    a.bearer = Selected(page, kBertBearerCombo) == 0 ? 1 : 0;
    const int time = Selected(page, kBertTimeCombo);
    // Choices 0 to 2 index the fixed times, so 1 gives "00:15"; a negative choice falls through to
    // continuous.
    if (time >= 0 && time < static_cast<int>(kBertFixedTimes.size()))
        a.time = kBertFixedTimes[time];
    else if (time == kBertUserTimeChoice)
        a.time = page.userTime;
    else
        a.time = kContinuousTime;
    a.pattern = Selected(page, kBertPatternCombo);
    a.userPattern = page.userPattern;
    a.number = BertDestinationNumber(page.destination, robotNumber);
    return a;
}

G821Looks G821LooksOf(const std::array<std::string, report::kG821Count>& g821) {
    auto crossed = [](const std::string& value) { return value == kG821FailedCaption; };
    // A cross among other figures gets an empty cause, because the values alone do not tell why
    // that cell failed.
    const std::string cause =
        std::all_of(g821.begin(), g821.end(), crossed) ? std::string(kCutShortInReport) + report::kHelpSuffix : "";
    G821Looks looks;
    for (int i = 0; i < report::kG821Count; ++i)
        if (crossed(g821[i])) looks[i] = {report::CellState::Fail, cause};
    return looks;
}

// The state, page and tester are held by reference and must outlive the run. Run uses the shared
// pointers and every hook except changed without a null check, so they must be set before it is
// called.
BertRun::BertRun(LintorState& state, report::BertPage& page, BertRunShared shared, TesterRequests& tester,
                 BertRunView view)
    : state_(state), page_(page), shared_(shared), tester_(tester), view_(std::move(view)) {}

void BertRun::Clear() {
    page_.g821.fill({});
    looks.fill({});
    if (view_.changed) view_.changed();
}

// The cross goes into the page's text, which the verdict reads, and into the look, which alone
// carries the error text.
void BertRun::FailCell(int i, long long code) {
    page_.g821[i] = kG821FailedCaption;
    looks[i] = {report::CellState::Fail, tester_.ErrorText(code)};
}

// The record that ends job 11: any job-11 record but an interim report.
bool BertRun::IsFinalRecord() {
    if (state_.LastJob != DVLC_BERT) return false;
    if (tester_.Reply().errorCode != RESULT_BERT_INTERIM_LOCATION) return true;
    // Without this reset, a run stopped after an interim report would still show LastJob as job 11
    // and have that report judged as the final one.
    state_.LastJob = 0;
    return false;
}

bool BertRun::Run(const BertRunInput& input) {
    const bool finished = RunSteps(input);
    // New and Exit end the run at whichever wait it is in: the test is then
    // no longer outstanding, or the abort of a later run would send Break
    // into that run's job, which the device link then ends without a record.
    *shared_.bertInProgress = false;
    return finished;
}

bool BertRun::RunSteps(const BertRunInput& input) {
    if (state_.AbortAll) return false;
    // Copied once, so that a change of the shared flag during the waits cannot alter how this run
    // reports its result.
    const bool autoTest = *shared_.autoTest;
    Clear();
    TestActive = true;
    view_.testActive(true);
    state_.LastJob = 0;
    if (!state_.StopTest) {
        view_.inputsEnabled(false);
        const BertArguments arguments = BertArgumentsOf(page_, input.robotNumber);
        const std::int32_t noTermination = input.anyTerminator ? 0 : -1;
        if (!tester_.SetConfiguration(input.busType.substr(0, 1), noTermination, input.b1Number, input.b2Number,
                                      input.speechNumber))
            return false;
        // PauseMs comes from the previous run: 0 before the first, 100 after a test that ran,
        // 10000 after a refused one.
        tester_.Delay(PauseMs);
        if (state_.AbortAll) return false;
        // Cleared again after configuration and pause, since a leftover job 11 would count as a
        // record of the test about to start.
        state_.LastJob = 0;
        // The test's reports set LastJob until its final one has come.
        std::optional<AwaitedJob> awaiting(std::in_place, state_, DVLC_BERT);
        if (!state_.StopTest) {
            *shared_.bertInProgress = true;
            if (!tester_.BitErrorTest(arguments)) return false;
        }
        if (state_.AbortAll) return false;

        const TesterReply first = tester_.Reply();
        if (first.pass == PASS_OK) {
            // The first report's figures stay; only a failed look is reset.
            looks.fill({});
            // An interim report read here is passed over (LastJob back to 0).
            if (!IsFinalRecord())
                while (!(state_.StopTest || IsFinalRecord()) && !state_.AbortAll) tester_.AwaitBitErrorReport();
            if (state_.AbortAll) return false;
            if (state_.LastJob == DVLC_BERT) {
                const TesterReply last = tester_.Reply();
                // Only the Errors cell is crossed; the other six keep their last figures. A cross
                // is not "0", so the verdict below fails too.
                if (last.pass != PASS_OK) FailCell(kG821Errors, last.errorCode);
            }
            PauseMs = kPauseAfterRunningMs;
        } else {
            for (int i = 0; i < report::kG821Count; ++i) FailCell(i, first.errorCode);
            PauseMs = kPauseAfterRefusedMs;
        }
        // Ends the wait for job 11 before the hooks and messages run; the early returns above end
        // it by leaving the scope.
        awaiting.reset();
        if (view_.changed) view_.changed();

        *shared_.bertInProgress = false;
        TestActive = false;
        auto& passed = *shared_.pagePassed;
        // A continuous test has no end of its own, so stopping it is normal and its errors decide.
        // A timed one, say "00:15", fails when stopped, whatever its figures.
        if (arguments.time != kContinuousTime && state_.StopTest) {
            passed[kBertPage] = false;
            view_.message(kMessageBertStoppedEarly);
        } else {
            *shared_.pageRunFlag = true;
            *shared_.nextEnabled = true;
            passed[kBertPage] = page_.g821[kG821Errors] == "0";
            if (!autoTest) view_.message(passed[kBertPage] ? kMessageBertNoErrors : kMessageBertErrors);
        }
    }
    Finish(autoTest);
    return true;
}

void BertRun::Finish(bool autoTest) {
    TestActive = false;
    view_.testActive(false);
    if (autoTest) {
        const auto& passed = *shared_.pagePassed;
        // Covers slots 1 to 3; the + 1 puts the end just past the last page, and unused slot 0
        // stays out.
        const bool all = std::all_of(passed.begin() + kLinePage, passed.begin() + kLastPage + 1, std::identity{});
        view_.message(all ? kMessageAutoTestPassed : kMessageAutoTestFailed);
    }
    view_.inputsEnabled(true);
}

}  // namespace lintor
