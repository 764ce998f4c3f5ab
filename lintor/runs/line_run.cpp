/*
 * Runs the line test in a fixed order: configuration, layer 1, layer 2, then the two data calls.
 * Each tester request that returns false ends the run at once, while a failed result only clears
 * the page's verdict and lets the next step go on.
 */
#include "lintor/runs/line_run.h"

#include "devlink/devlink.h"

namespace lintor {

LineRun::LineRun(LintorState& state, report::LinePage& page, TesterRequests& tester, LineRunShared shared,
                 LineRunView view)
    : state_(state), page_(page), tester_(tester), shared_(shared), view_(std::move(view)) {}

void LineRun::Notify(const std::function<void()>& hook) const {
    if (hook) hook();
}

bool LineRun::Run(const LineRunInput& input) {
    bool& passed = *shared_.pagePassed;
    int& currentTest = *shared_.currentTest;
    // Starts as true and is only ever lowered, so after a false return it can still be true and is
    // no verdict.
    passed = true;

    const std::string bus = input.busType.substr(0, 1);
    const std::int32_t noTermination = input.anyTerminator ? 0 : 1;
    if (!tester_.SetConfiguration(bus, noTermination, input.b1Number, input.b2Number, input.speechNumber))
        return false;
    // A failed layer shows its cross; no pass sound may follow it.
    if (!tester_.LayerCheck(DVLC_LAYER1)) return false;
    if (page_.layer1.state == report::CellState::Fail) passed = false;
    if (!tester_.LayerCheck(DVLC_LAYER2)) return false;
    if (page_.layer2.state == report::CellState::Fail) passed = false;

    // The counter is the shared variable itself: it reads 2 after both calls, or the current
    // call's index after a stop.
    for (currentTest = 0; currentTest < kDataCallCount; ++currentTest) {
        if (view_.callStarted) view_.callStarted(currentTest);
        if (!tester_.DataCall(currentTest)) return false;
        report::ResultCell& cell = currentTest == 0 ? page_.b1b2 : page_.b2b1;
        const TesterReply reply = tester_.Reply();
        if (reply.pass == PASS_OK) {
            cell = {report::CellState::Pass, {}};
            *shared_.pauseMs = kPauseAfterPassMs;
        } else {
            passed = false;
            cell = {report::CellState::Fail, tester_.ErrorText(reply.errorCode)};
            *shared_.pauseMs = kPauseAfterFailMs;
        }
        Notify(view_.callEnded);
        Notify(view_.changed);
        // Checked after the call, so the first data call is made and recorded even when StopTest
        // is already set.
        if (state_.StopTest) break;
    }
    return true;
}

}  // namespace lintor
