#pragma once
// Run control and page navigation of the main window: which of the three
// pages shows, the start/abort toggle of a page run, the chain of an
// automatic test, saving a finished run, and the states of the run strip,
// the status strip and the toolbar. Plain state that the widgets show; the
// page runs, dialogs and waits come in through hooks.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/button_sets.h"
#include "common/colours.h"
#include "lintor/session/lintor_state.h"
#include "lintor/session/message_handler.h"
#include "lintor/runs/number_history.h"
#include "lintor/runs/page_numbers.h"
#include "lintor/pages/report.h"

namespace lintor {

// Toolbar buttons BtnEnh1(index); the strip has no index 3.
inline constexpr int kToolbarButtonCount = 8;
inline constexpr int kToolAuto = 0;
inline constexpr int kToolNew = 1;
inline constexpr int kToolReview = 2;
inline constexpr int kToolPrint = 4;
inline constexpr int kToolExit = 5;
inline constexpr int kToolTrace = 6;
inline constexpr int kToolAnalyser = 7;

// The status strip's frames Frame2(0..4): 0 the strip, 1 "Called Number",
// 2 "Connected Number", 3 "Test Title" (hidden), 4 "Calling Number".
inline constexpr int kStatusFrameCount = 5;
inline constexpr int kStatusStrip = 0;
inline constexpr int kCalledFrame = 1;
inline constexpr int kConnectedFrame = 2;
inline constexpr int kTitleFrame = 3;
inline constexpr int kCallingFrame = 4;

// Messages of the message table (their button sets: button_sets.h).
inline constexpr int kMessageNumbersMissing = 4;
inline constexpr int kMessageDialNumberMissing = 6;
inline constexpr int kMessageResultsUnsaved = 18;

inline constexpr const char* kRunTestDesignCaption = "Run Test";
inline constexpr const char* kAbortTestCaption = "Abort Test";
inline constexpr const char* kAbortAutoTestCaption = "Abort Auto Test";
inline constexpr const char* kPreviousPageCaption = "<- Previous Page";
inline constexpr const char* kNextPageCaption = "Next Page ->";
inline constexpr const char* kSaveResultsCaption = "Save Results";

// RunTest idle and running, NextButton while it saves. RunTest's texts are
// darker shades of the cells' green (&HC000) and red (&HC0): those read at
// only 2:1 and 3.4:1 on the light green and light red faces, these at 6:1
// and 5.7:1 (4.5:1 is the least for text).
inline constexpr std::uint32_t kRunIdleText = 0x006000;
inline constexpr std::uint32_t kRunIdleFace = kColourPassFace;
inline constexpr std::uint32_t kRunRunningText = 0x000080;
inline constexpr std::uint32_t kRunRunningFace = kColourFailFace;
inline constexpr std::uint32_t kNavigationText = kColourBlack;
inline constexpr std::uint32_t kNavigationFace = kColourLabel;
inline constexpr std::uint32_t kSaveResultsFace = kColourYellow;

struct StripButton {
    bool visible = true;
    bool enabled = true;
    std::string caption;
    std::uint32_t textColour = kNavigationText;
    std::uint32_t faceColour = kNavigationFace;
    bool operator==(const StripButton&) const = default;
};

// The bit error page's choices after a reset: "1 Minute", "B1", "Speech",
// "2^15", "Data".
inline constexpr std::array<int, report::kBertComboCount> kBertComboResets{0, 0, 1, 2, 0};
inline constexpr const char* kSubAddressReset = "1234";

struct RunHooks {
    // Message `entry` of the table with a button set (restore, beep, show).
    std::function<int(int entry, int style)> message;
    // The page runs; each ends with FinishTestButtons.
    std::function<void()> runLineTest, runServicesTest, runBertTest;
    std::function<void()> setservicedefaults, setserviceenables;
    std::function<void()> clearbert;       // the bit error results emptied, their looks with them
    std::function<void()> updatelist;      // the bit error page's destination list
    std::function<void()> breakAndWait;    // Break, then wait for job 4 (or AbortAll)
    std::function<void()> showFormAuto;    // the automatic test dialog, modal; may set AutoTest
    std::function<void()> pumpOnce;
    std::function<void()> restoreWindow;   // when minimised
    std::function<void()> runEnded;        // display awake, window restored, beep
    std::function<void()> focusDialNumber; // Text1 of the services page
    std::function<void(const NumberHistory&)> storeHistory;
    std::function<void(const report::Message&)> showReportMessage;
    std::function<void()> selectFirstLineTab;
    std::function<void()> changed;         // the widgets show the new state
    std::function<void()> leaveReview;     // Resume: the live pages come back
    std::function<void()> markCutShort;    // a running test about to be saved: its untested cells crossed
};

class RunControl {
public:
    RunControl(LintorState& state, report::ReportPages& pages, MessageHandler& handler);

    void LoadPage(int page);
    void ClickPreviousButton();
    void ClickNextButton();
    void ClickRunTest();
    void ClickMnuAuto();
    // Writes the run's report under a new name; false (with the writer's
    // message shown) when it could not be written. Refused while a saved
    // report is reviewed: the pages then hold that report, not the run.
    bool SaveResults();
    // The live pages as every report written from them holds them: the
    // speech number is the configuration's (the defaults file's), whatever
    // the services page shows after New.
    report::ReportPages ReportedPages() const;
    void RememberNumbers();
    void FinishTestButtons();
    void ClearPages_Restart();
    // The link went down: the run has ended, nothing can start until New.
    void LinkLost();

    RunHooks hooks;
    std::string programDir;
    std::string SpeechNumber;
    bool AnalyserFound = false;

    int CurrentPage = kLinePage;
    bool RunPressed = false;
    bool TestRunning = false;
    bool AutoTest = false;
    bool ResultsUnsaved = false;
    bool ReviewMode = false;
    std::string ReviewFile;
    bool BertInProgress = false;
    std::array<bool, report::kPageRunFlagCount> PagePassed{};
    NumberHistory history;
    std::string B1Number, B2Number;
    std::string LastFile;
    // The report the live results were saved to, while the pages still show
    // them (a run or New empties it), and the report shown in review.
    std::string SavedReport, ReviewedReport;
    // The report whose results the pages show; empty when they show none.
    const std::string& ShownReport() const { return ReviewMode ? ReviewedReport : SavedReport; }
    std::string RunTestCaption = kRunTestDesignCaption;

    // What the widgets show.
    StripButton RunTest{true, false, kRunTestDesignCaption, kRunIdleText, kRunIdleFace};
    StripButton PreviousButton{false, true, kPreviousPageCaption};
    StripButton NextButton{true, true, kNextPageCaption};
    std::array<bool, kToolbarButtonCount> toolbarEnabled{true, true, true, true, true, true, true, false};
    std::array<bool, kStatusFrameCount> statusFrameVisible{true, true, true, false, true};
    bool pagesHidden = false;  // the automatic test dialog covers them
    bool lineInputsEnabled = true, servicesInputsEnabled = true, bertInputsEnabled = true;
    std::string ServicesB1Label, ServicesB2Label;  // B1_Number, B2_Number of the services page

private:
    bool NumbersMissing() const;
    void ClearStatusNumbers();
    // Runs the shown page (and in an automatic test the pages after it);
    // false when AbortAll ended it.
    bool RunShownPage();
    // The strips once a run that a lost link cut short has returned.
    void EndRunCutShortByLostLink();
    // Starts the run of the next page of an automatic test, nested in this one.
    void ChainNext();
    void SetRunTestIdle();
    // The toolbar at the end of a run: every button but the analysis
    // program's, which only when that program was found.
    void EnableToolbarAfterRun();
    void Changed();
    static void Call(const std::function<void()>& hook) {
        if (hook) hook();
    }

    LintorState& state_;
    report::ReportPages& pages_;
    MessageHandler& handler_;
    int chainDepth_ = 0;
};

}  // namespace lintor
