// The line test run of page 1 as the main window runs it: the run of
// runs/line_run.h over the window's tester requests, with the line page's
// blinking call cells and the run control's flags around it.
#include "common/gui_time.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/page_runs.h"
#include "lintor/runs/line_run.h"
#include "lintor/windows/line_page.h"

namespace lintor {

namespace {
constexpr int kCallBlinkStartMs = 10;  // Timer2's first tick; it then blinks at its own rate
}  // namespace

void PageRuns::ClearLineResults() {
    report::LinePage& line = window_.Pages().line;
    line.layer1 = line.layer2 = line.b1b2 = line.b2b1 = {};
    line.volts = line.level = {};
    line.layer2Protocol.clear();
    line.layer2ProtocolTip.clear();
    window_.ShowRunState();
}

void PageRuns::RunLineTest() {
    LintorState& state = window_.State();
    RunControl& run = window_.Run();
    if (state.AbortAll) return;
    report::LinePage& line = window_.Pages().line;
    lintor::FormStartUp* page = window_.FormStartUp;
    CurrentTest = 0;
    ClearLineResults();
    run.lineInputsEnabled = false;
    window_.ShowRunState();

    LineRunView view;
    view.callStarted = [page](int call) {
        if (page == nullptr) return;
        page->CurrentTest = call;
        page->TestActive = true;
        page->Timer2.setInterval(GuiTime::Ms(kCallBlinkStartMs));
        page->Timer2.start();
    };
    view.callEnded = [page] {
        if (page != nullptr) page->EndCallBlink();
    };
    view.changed = [this] { window_.ShowRunState(); };
    LineRunInput input{line.busType, AnyTerminator(), run.B1Number, run.B2Number, run.SpeechNumber};
    LineRun lineRun(state, line, tester_, {&run.PagePassed[kLinePage], &CurrentTest, &PauseMs}, std::move(view));
    if (!lineRun.Run(input)) return;

    if (!state.StopTest) {
        window_.Pages().pageRunFlags[run.CurrentPage] = true;
        if (run.PagePassed[kLinePage] && playPassSound) playPassSound();
    }
    run.lineInputsEnabled = true;
    if (page != nullptr) page->EndCallBlink();
    state.StopTest = false;
    run.FinishTestButtons();
    window_.ShowRunState();
}

}  // namespace lintor
