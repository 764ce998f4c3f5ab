/*
 * Holds the main window's state as plain fields and tells the widgets about it through the changed
 * hook. A click enters ClickRunTest, which checks the input, locks the strips and calls
 * RunShownPage; that runs one page through a hook and, in an automatic test, clicks again for the
 * next page. An abort or a lost link comes in while that call is still on the stack, so both
 * change flags that the run and its callers read afterwards.
 */
#include "lintor/runs/run_control.h"

#include <algorithm>

#include "common/file_access.h"
#include "common/frmmsgbox.h"
#include "common/text_input.h"
#include "lintor/runs/report_name.h"
#include "lintor/pages/report_dialogs.h"
#include "lintor/pages/results_folder.h"

namespace lintor {

RunControl::RunControl(LintorState& state, report::ReportPages& pages, MessageHandler& handler)
    : state_(state), pages_(pages), handler_(handler) {
    // Until a page run exists, each ends at once as a finished run does.
    hooks.runLineTest = hooks.runServicesTest = hooks.runBertTest = [this] { FinishTestButtons(); };
}

void RunControl::Changed() { Call(hooks.changed); }

bool RunControl::NumbersMissing() const {
    return TrimBlanks(pages_.line.b1Number).empty() || TrimBlanks(pages_.line.b2Number).empty();
}

void RunControl::ClearStatusNumbers() {
    handler_.Status = {};
    Call(hooks.changed);
}

void RunControl::SetRunTestIdle() {
    RunTest.caption = RunTestCaption;
    RunTest.textColour = kRunIdleText;
    RunTest.faceColour = kRunIdleFace;
}

void RunControl::LoadPage(int page) {
    // The Previous and Next handlers pass CurrentPage minus or plus one unchecked, so a step past
    // either end stays on the end page.
    page = std::clamp(page, kLinePage, kLastPage);
    pagesHidden = false;
    if (ReviewMode) {
        statusFrameVisible[kStatusStrip] = false;
        toolbarEnabled[kToolAuto] = false;
        RunTest.enabled = false;
    } else {
        RunTest.enabled = toolbarEnabled[kToolAuto] = state_.Connected;
        statusFrameVisible[kStatusStrip] = true;
        const bool numbersShown = page != kServicesPage;
        for (int frame : {kCalledFrame, kConnectedFrame, kCallingFrame}) statusFrameVisible[frame] = numbersShown;
    }
    NextButton.enabled = true;
    if (page == kLinePage) Call(hooks.selectFirstLineTab);
    PreviousButton.visible = page != kLinePage;
    if (page != kLastPage) {
        NextButton.visible = true;
        NextButton.caption = kNextPageCaption;
        NextButton.textColour = PreviousButton.textColour;
        NextButton.faceColour = PreviousButton.faceColour;
    } else if (ReviewMode || !ResultsUnsaved) {
        // On the last page Next becomes the save button, and is hidden while a report is reviewed
        // or when nothing is left to save.
        NextButton.visible = false;
    } else {
        NextButton.visible = true;
        NextButton.caption = kSaveResultsCaption;
        NextButton.faceColour = kSaveResultsFace;
    }
    CurrentPage = page;
    Changed();
}

void RunControl::ClickPreviousButton() {
    ClearStatusNumbers();
    LoadPage(CurrentPage - 1);
}

void RunControl::ClickNextButton() {
    Call(hooks.updatelist);
    ClearStatusNumbers();
    if (CurrentPage == kLastPage) {
        // Only a report that reached the disk counts as saved.
        if (SaveResults()) ResultsUnsaved = false;
        // Reloading redraws the button: after a good save it goes, after a failed one
        // ResultsUnsaved still holds and it stays for another try.
        LoadPage(kLastPage);
        return;
    }
    if (CurrentPage == kLinePage && !ReviewMode) {
        RememberNumbers();
        if (NumbersMissing()) {
            if (hooks.message) hooks.message(kMessageNumbersMissing, kButtonSetOk);
            return;
        }
    }
    LoadPage(CurrentPage + 1);
    if (CurrentPage == kServicesPage && !ReviewMode) Call(hooks.restoreWindow);
}

void RunControl::RememberNumbers() {
    const std::string& b1 = pages_.line.b1Number;
    const std::string& b2 = pages_.line.b2Number;
    history.Remember(b1, b2);
    if (hooks.storeHistory) hooks.storeHistory(history);
    B1Number = b1;
    B2Number = b2;
    ServicesB1Label = B1Number;
    ServicesB2Label = B2Number;
    pages_.services.speechNumber = SpeechNumber;
    Changed();
}

// Toggles on RunPressed. The first click starts a run and stays inside RunShownPage until that run
// ends; a click made meanwhile finds RunPressed true and takes the abort branch.
void RunControl::ClickRunTest() {
    const bool aborting = RunPressed;
    RunPressed = !RunPressed;
    if (aborting) {
        if (BertInProgress) {
            state_.LastJob = 0;
            Call(hooks.breakAndWait);
            if (state_.AbortAll) return;
        }
        BertInProgress = false;
        AutoTest = false;
        SetRunTestIdle();
        RunTest.enabled = false;
        // The abort only asks: a run such as ServicesRun sees StopTest after the service in hand.
        // RunTest stays disabled until FinishTestButtons, so no second click falls in between.
        state_.StopTest = true;
        Changed();
        return;
    }
    if (NumbersMissing()) {
        if (hooks.message) hooks.message(kMessageNumbersMissing, kButtonSetOk);
        RunPressed = false;
        return;
    }
    const report::ServicesPage& services = pages_.services;
    // The first supplementary row is the M.S.N. test, which dials dialNumber. When the start is
    // refused RunPressed must go back to false, or the next click would count as an abort.
    if (CurrentPage == kServicesPage && services.supplementary[0].checked &&
        TrimBlanks(services.dialNumber).empty()) {
        if (hooks.message) hooks.message(kMessageDialNumberMissing, kButtonSetOk);
        Call(hooks.focusDialNumber);
        RunPressed = false;
        return;
    }
    ClearStatusNumbers();
    RememberNumbers();
    for (int b : {kToolAuto, kToolReview, kToolPrint, kToolTrace, kToolAnalyser}) toolbarEnabled[b] = false;
    RunTest.caption = AutoTest ? kAbortAutoTestCaption : kAbortTestCaption;
    RunTest.textColour = kRunRunningText;
    RunTest.faceColour = kRunRunningFace;
    NextButton.enabled = PreviousButton.enabled = false;
    TestRunning = ResultsUnsaved = true;
    SavedReport.clear();  // the pages show results no report holds yet
    // A StopTest left from an earlier abort would end the new run after its first service.
    state_.StopTest = false;
    Changed();

    const bool ended = RunShownPage();
    // In a full automatic test the line run is at depth 0, services at 1 and bit error at 2. The
    // inner two return here, so the toolbar and runEnded are handled once, at depth 0.
    if (chainDepth_ > 0) return;  // the chain's first run ends it once
    if (!ended) {
        // New and Exit set the strips themselves; a lost link leaves them to the run.
        if (!state_.Connected) EndRunCutShortByLostLink();
        return;
    }
    EnableToolbarAfterRun();
    Call(hooks.runEnded);
    TestRunning = false;
    Changed();
}

bool RunControl::RunShownPage() {
    switch (CurrentPage) {
        case kLinePage:
            Call(hooks.runLineTest);
            if (state_.AbortAll) return false;
            // Read after the run, not before: an abort or LinkLost during the page clears
            // AutoTest, and the chain ends here.
            if (AutoTest) {
                Call(hooks.updatelist);
                LoadPage(kServicesPage);
                ChainNext();
                if (state_.AbortAll) return false;
            }
            break;
        case kServicesPage:
            Call(hooks.runServicesTest);
            if (state_.AbortAll) return false;
            Call(hooks.setserviceenables);
            if (AutoTest) {
                LoadPage(kBertPage);
                ChainNext();
                if (state_.AbortAll) return false;
            }
            break;
        default:
            Call(hooks.runBertTest);
            if (state_.AbortAll) return false;
            LoadPage(kBertPage);
            AutoTest = false;
            break;
    }
    return true;
}

void RunControl::EndRunCutShortByLostLink() {
    // The run has returned with its unfinished cells crossed: its result can
    // now be saved, printed and reviewed as any ended run's. Nothing tests
    // until New.
    EnableToolbarAfterRun();
    // Must follow EnableToolbarAfterRun, which has just turned this button on.
    toolbarEnabled[kToolAuto] = false;
    if (CurrentPage == kLastPage) LoadPage(kLastPage);  // its Save button, as at a run's end
    Changed();
}

void RunControl::EnableToolbarAfterRun() {
    for (int b : {kToolAuto, kToolNew, kToolReview, kToolPrint, kToolTrace}) toolbarEnabled[b] = true;
    toolbarEnabled[kToolAnalyser] = AnalyserFound;
}

// The page run before must have gone through FinishTestButtons, which releases RunPressed; were it
// still true, this click would abort instead of start. The depth goes up first because
// ClickRunTest reads it once its run returns.
void RunControl::ChainNext() {
    ++chainDepth_;
    ClickRunTest();
    --chainDepth_;
}

void RunControl::ClickMnuAuto() {
    if (ResultsUnsaved) {
        // Without a message hook the answer is kAnswerNone, which neither stops nor saves: the
        // dialog still opens and the results stay unsaved.
        const int answer = hooks.message ? hooks.message(kMessageResultsUnsaved, kButtonSetSaveAuto) : kAnswerNone;
        if (answer == kAnswerNo) return;
        // "Save & Auto" goes on only when the report reached the disk.
        if (answer == kAnswerSaveAuto) {
            if (!SaveResults()) return;
            ResultsUnsaved = false;
        }
    }
    pagesHidden = true;
    // Cleared before the dialog, so that a choice left from earlier can't start a test by itself.
    AutoTest = false;
    Changed();
    Call(hooks.showFormAuto);
    Call(hooks.pumpOnce);
    if (AutoTest) {
        RememberNumbers();
        LoadPage(kLinePage);
        ClickRunTest();
    } else {
        LoadPage(CurrentPage);
    }
}

bool RunControl::SaveResults() {
    if (ReviewMode) return false;
    const platform::LocalTime now = platform::Clock::Default().LocalNow();
    // The folder may have gone since the start made it: it is made again.
    if (auto failure = MakeResultsFolder(programDir)) {
        if (hooks.showReportMessage) hooks.showReportMessage(*failure);
        return false;
    }
    const std::string path =
        FreeReportPath(ResultsFolderPath(programDir), ReportFileName(now, pages_.line.b1Number));
    if (auto failure = report::WriteReport(path, ReportedPages(), now)) {
        if (hooks.showReportMessage) hooks.showReportMessage(*failure);
        return false;
    }
    LastFile = SavedReport = path;
    MakeReadOnly(path);
    return true;
}

report::ReportPages RunControl::ReportedPages() const {
    report::ReportPages reported = pages_;
    reported.services.speechNumber = SpeechNumber;
    return reported;
}

// An aborted run may skip the inner block, because ClickRunTest has already released RunPressed
// and restored the idle look. The buttons that the start or the abort disabled come back in either
// case.
void RunControl::FinishTestButtons() {
    NextButton.enabled = true;
    if (!state_.StopTest) {
        PreviousButton.enabled = true;
        RunPressed = false;
        SetRunTestIdle();
    }
    RunTest.enabled = PreviousButton.enabled = true;
    Changed();
}

void RunControl::ClearPages_Restart() {
    ResultsUnsaved = false;
    SavedReport.clear();
    handler_.Status = {};
    pages_.pageRunFlags.fill(false);
    report::LinePage& line = pages_.line;
    line.volts = line.level = {};
    line.layer1 = line.layer2 = line.b1b2 = line.b2b1 = {};
    line.layer2Protocol.clear();
    line.layer2ProtocolTip.clear();
    for (auto& row : pages_.services.bearer) row.cell = {};
    for (auto& row : pages_.services.tele) row.cell = {};
    for (auto& row : pages_.services.supplementary) row.cell = {};
    pages_.services.receivedDigits.clear();
    pages_.services.subAddressReceived.clear();
    pages_.bert.g821 = {};
    Call(hooks.clearbert);
    Call(hooks.setservicedefaults);
    // Comes after setservicedefaults because it unticks barred boxes that the defaults may have
    // ticked. The protocol was emptied above, so the last line's no longer decides.
    Call(hooks.setserviceenables);
    pages_.services.dialNumber.clear();
    pages_.services.subAddressSend = kSubAddressReset;
    ServicesB1Label.clear();
    ServicesB2Label.clear();
    pages_.services.speechNumber.clear();
    lineInputsEnabled = servicesInputsEnabled = bertInputsEnabled = true;
    for (std::size_t i = 0; i < kBertComboResets.size(); ++i)
        pages_.bert.combos[i].selected = kBertComboResets[i];
    LoadPage(kLinePage);
}

// Can arrive in the middle of a run. Clearing AutoTest keeps RunShownPage from chaining to the
// next page; the other toolbar buttons wait for EndRunCutShortByLostLink, after the run has
// returned.
void RunControl::LinkLost() {
    RunPressed = TestRunning = AutoTest = BertInProgress = false;
    SetRunTestIdle();
    RunTest.enabled = false;
    toolbarEnabled[kToolAuto] = false;
    toolbarEnabled[kToolNew] = true;
    NextButton.enabled = PreviousButton.enabled = true;
    Changed();
}

}  // namespace lintor
