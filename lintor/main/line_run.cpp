// The line test run of page 1: configure the tester, repeat the layer
// checks, then the data call from B1 to B2 and back.
#include <QCoreApplication>

#include "devlink/devlink.h"
#include "lintor/common/gui_time.h"
#include "lintor/main/connection_sequence.h"
#include "lintor/windows/form_start_up.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/page_runs.h"

namespace lintor {

namespace {
constexpr int kDataCallCount = 2;      // 0: B1 -> B2, 1: B2 -> B1
constexpr int kCallBlinkStartMs = 10;  // Timer2's first tick; it then blinks at its own rate
constexpr int kPauseAfterPass = 100;
constexpr int kPauseAfterFailure = 10000;
}  // namespace

// Resets the cells and values of the last run and redraws, so old results don't stand beside new
// ones.
void PageRuns::ClearLineResults() {
    report::LinePage& line = window_.Pages().line;
    line.layer1 = line.layer2 = line.b1b2 = line.b2b1 = {};
    line.volts = line.level = {};
    line.layer2Protocol.clear();
    line.layer2ProtocolTip.clear();
    window_.ShowRunState();
}

// Runs on the GUI side as one sequence: configuration, both layer checks, then a data call in each
// direction. Each step waits for its job to end, and an abort leaves the method at once. A failed
// check does not stop the run; it only clears the page's passed flag.
void PageRuns::RunLineTest() {
    LintorState& state = window_.State();
    RunControl& run = window_.Run();
    if (state.AbortAll) return;
    Test_Dll& dll = window_.Dll();
    report::LinePage& line = window_.Pages().line;
    lintor::FormStartUp* page = window_.FormStartUp;
    CurrentTest = 0;
    ClearLineResults();
    run.lineInputsEnabled = false;
    window_.ShowRunState();
    // A reference into the run state: it starts true, and each failure below can only clear it.
    bool& passed = run.PagePassed[kLinePage];
    passed = true;

    // Only the first letter is passed on: "U-Bus" gives U and "S-Bus" gives S. An empty type gives
    // an empty string, not an exception.
    const std::string bus = line.busType.substr(0, 1);
    // The sense is inverted: 1 when no terminator is set, 0 as soon as one is.
    const std::int32_t noTermination = AnyTerminator() ? 0 : 1;
    if (window_.WaitForJob({DVLC_SET_CONFIGURATION}, [&] {
            SetConfiguration(bus, noTermination, run.B1Number, run.B2Number, run.SpeechNumber);
        }) == WaitEnd::Aborted)
        return;
    // A failed layer shows its cross; no pass sound may follow it.
    if (!RunLayerCheck(window_, DVLC_LAYER1)) return;
    if (line.layer1.state == report::CellState::Fail) passed = false;
    if (!RunLayerCheck(window_, DVLC_LAYER2)) return;
    if (line.layer2.state == report::CellState::Fail) passed = false;

    for (CurrentTest = 0; CurrentTest < kDataCallCount; ++CurrentTest) {
        if (page != nullptr) {
            // Index and flag are set before the timer starts, so its first tick already finds
            // them.
            page->CurrentTest = CurrentTest;
            page->TestActive = true;
            page->Timer2.setInterval(GuiTime::Ms(kCallBlinkStartMs));
            page->Timer2.start();
        }
        // The request captures this copy by value, so it does not depend on the member
        // CurrentTest.
        const std::int32_t direction = CurrentTest;
        if (window_.WaitForJob({DVLC_DATA_CALL}, [&dll, direction] { dll.Dll().DataCall(direction); }) ==
            WaitEnd::Aborted)
            return;
        report::ResultCell& cell = CurrentTest == 0 ? line.b1b2 : line.b2b1;
        if (dll.PassA == PASS_OK) {
            cell = {report::CellState::Pass, {}};
            PauseMs = kPauseAfterPass;
        } else {
            passed = false;
            cell = {report::CellState::Fail, ErrorTextOf(dll.ErrorCodeA)};
            PauseMs = kPauseAfterFailure;
        }
        if (page != nullptr) page->EndCallBlink();
        window_.ShowRunState();
        // A stop takes effect after the result of the current call is stored: stopping during call
        // 0 fills b1b2 and leaves b2b1 empty.
        if (state.StopTest) break;
    }

    // A stopped run is not marked as done. A completed one is marked even when it failed; only the
    // sound depends on passed.
    if (!state.StopTest) {
        window_.Pages().pageRunFlags[run.CurrentPage] = true;
        if (passed && playPassSound) playPassSound();
    }
    run.lineInputsEnabled = true;
    if (page != nullptr) page->EndCallBlink();
    // Cleared only after the tests above have read it, so that this stop does not end the next
    // run.
    state.StopTest = false;
    run.FinishTestButtons();
    window_.ShowRunState();
}

}  // namespace lintor
