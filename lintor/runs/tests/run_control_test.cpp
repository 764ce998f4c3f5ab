/*
 * Checks the run control's buttons, strips, number history, saves and run chains over plain page
 * models, without a window or a tester. The fixture scripts the hooks: messages are logged and
 * answered with answer, page runs log their page, and Break is answered at once. Tests set state,
 * click, then look at what was shown or stored. Aborts and lost links are played from inside a
 * page run's hook, since in use they arrive while the run waits. The clock is fixed, so report
 * names are known in advance, and real files go to a folder of the fixture.
 */
#include "lintor/runs/run_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/frmmsgbox.h"
#include "lintor/runs/report_name.h"
#include "lintor/runs/session_questions.h"
#include "lintor/pages/report_dialogs.h"
#include "testing/clock/manual_clock.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

// Run control over plain models; page runs, messages and waits are scripted.
class Run : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lintor_run_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / kResultsFolder);
        run.programDir = dir.string();
        // The hook returns answer as it stands at the time of the call, so a test picks the button
        // by setting it before the click.
        run.hooks.message = [&](int entry, int style) {
            messages.emplace_back(entry, style);
            return answer;
        };
        run.hooks.runEnded = [&] { ++runsEnded; };
        run.hooks.breakAndWait = [&] {
            breakSent = true;
            state.LastJob = DVLC_BREAK;  // as the answer of Break does
        };
        run.hooks.showReportMessage = [&](const report::Message& m) { reportMessages.push_back(m.text); };
        pages.line.b1Number = "01234567890";
        pages.line.b2Number = "0891";
        state.Connected = true;
        clock.SetLocalTime({2007, 3, 2, 14, 5, 9, 0});
        // The default clock points at a member of this fixture, so TearDown has to take it back
        // before the member goes.
        platform::Clock::SetDefault(&clock);
    }
    void TearDown() override {
        platform::Clock::SetDefault(nullptr);
        fs::remove_all(dir);
    }
    // Page runs that log their page and end as a run does.
    void ScriptRuns(std::function<void(int page)> during = {}) {
        // during is copied into each hook, because the hooks run long after ScriptRuns has
        // returned.
        auto page = [&, during](int n) {
            return [&, n, during] {
                pagesRun.push_back(n);
                if (during) during(n);
                run.FinishTestButtons();
            };
        };
        run.hooks.runLineTest = page(kLinePage);
        run.hooks.runServicesTest = page(kServicesPage);
        run.hooks.runBertTest = page(kBertPage);
    }

    fs::path dir;
    platform::ManualClock clock;
    // The path leads to no library, so no device is driven. dll, handler and run each take members
    // declared above them, so the order of declaration must stay.
    DevLinkBinding binding{"/nonexistent/libdevlink.so"};
    Test_Dll dll{binding};
    LintorState state;
    report::ReportPages pages;
    MessageHandler handler{state, dll, pages};
    RunControl run{state, pages, handler};
    std::vector<std::pair<int, int>> messages;
    std::vector<std::string> reportMessages;
    std::vector<int> pagesRun;
    int answer = kAnswerOk;
    int runsEnded = 0;
    bool breakSent = false;
};

TEST_F(Run, LoadPageClampsAndSetsTheStrips) {
    struct Case {
        int asked, shown;
        bool previous, next;
        const char* nextCaption;
        bool numbersShown;
    };
    // Unsaved results are what makes the last page offer Next as Save Results.
    run.ResultsUnsaved = true;
    // A page outside the range is brought to the nearest end: 0 shows page 1 and kLastPage + 4
    // shows the last. The number frames are hidden on page 2 only.
    for (const Case& c : {Case{0, 1, false, true, kNextPageCaption, true}, Case{1, 1, false, true, kNextPageCaption, true},
                          Case{2, 2, true, true, kNextPageCaption, false},
                          Case{kLastPage, kLastPage, true, true, kSaveResultsCaption, true},
                          Case{kLastPage + 4, kLastPage, true, true, kSaveResultsCaption, true}}) {
        run.LoadPage(c.asked);
        EXPECT_EQ(run.CurrentPage, c.shown) << c.asked;
        EXPECT_EQ(run.PreviousButton.visible, c.previous) << c.asked;
        EXPECT_EQ(run.NextButton.visible, c.next) << c.asked;
        EXPECT_EQ(run.NextButton.caption, c.nextCaption) << c.asked;
        for (int f : {kCalledFrame, kConnectedFrame, kCallingFrame})
            EXPECT_EQ(run.statusFrameVisible[f], c.numbersShown) << c.asked;
        EXPECT_TRUE(run.RunTest.enabled);
    }
    EXPECT_EQ(run.NextButton.faceColour, kSaveResultsFace);
    EXPECT_FALSE(run.statusFrameVisible[kTitleFrame]);

    run.ResultsUnsaved = false;  // saved: the last page has nothing to save
    run.LoadPage(kLastPage);
    EXPECT_FALSE(run.NextButton.visible);

    state.Connected = false;
    run.LoadPage(1);
    EXPECT_FALSE(run.RunTest.enabled);
    EXPECT_FALSE(run.toolbarEnabled[kToolAuto]);

    // Connected and unsaved again, so review mode alone explains what follows.
    state.Connected = true;
    run.ReviewMode = true;
    run.ResultsUnsaved = true;
    run.LoadPage(kLastPage);
    EXPECT_FALSE(run.NextButton.visible);  // never a save in review
    EXPECT_FALSE(run.RunTest.enabled);
    EXPECT_FALSE(run.toolbarEnabled[kToolAuto]);
    EXPECT_FALSE(run.statusFrameVisible[kStatusStrip]);
}

TEST(NumberHistory, KeepsThirteenPairsNewestFirstWithoutDuplicates) {
    NumberHistory h;
    // The slots run from 1, the newest, to 13, the oldest, so 13 pairs fill the list exactly.
    for (int i = 1; i <= 13; ++i) h.Remember("b1-" + std::to_string(i), "b2-" + std::to_string(i));
    EXPECT_EQ(h.B1History[1], "b1-13");
    EXPECT_EQ(h.B1History[13], "b1-1");
    h.Remember("b1-5", "b2-5");  // known pair: moves up, nothing drops out
    EXPECT_EQ(h.B1History[1], "b1-5");
    EXPECT_EQ(h.B1History[2], "b1-13");
    EXPECT_EQ(h.B1History[13], "b1-1");
    EXPECT_EQ(std::count(h.B1History.begin(), h.B1History.end(), "b1-5"), 1);
    // Before this the order is 5, then 13 down to 6, then 4 down to 1. A new pair moves all of
    // them down by one, so b1-1 falls off the end while the old b1-5 pair stays in slot 2.
    h.Remember("b1-5", "other");  // same B1, other B2: a new pair
    EXPECT_EQ(h.B2History[1], "other");
    EXPECT_EQ(h.B1History[13], "b1-2");  // b1-1 was pushed out

    NumberHistory before = h;
    h.Delete(13);
    EXPECT_EQ(h.B1History[13], "");
    EXPECT_EQ(h.B2History[13], "");
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(h.B1History[i], before.B1History[i]);
    // The slots behind a deleted one move up. Slot 13 was blanked just before, so that blank
    // arrives in slot 12.
    h.Delete(1);
    EXPECT_EQ(h.B1History[1], before.B1History[2]);
    EXPECT_EQ(h.B1History[12], "");
}

TEST_F(Run, RememberNumbersStoresTheHistoryAndFillsTheServicesPage) {
    int stored = 0;
    run.hooks.storeHistory = [&](const NumberHistory& h) {
        ++stored;
        // The hook must see the history with the new pair already in it.
        EXPECT_EQ(h.B1History[1], "01234567890");
    };
    run.SpeechNumber = "1234";
    run.RememberNumbers();
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(run.B1Number, "01234567890");
    EXPECT_EQ(run.ServicesB2Label, "0891");
    EXPECT_EQ(pages.services.speechNumber, "1234");
}

TEST(ReportName, DateTimeAndTheLastSixDigitsOfB1) {
    const platform::LocalTime t{2007, 3, 2, 14, 5, 9, 0};
    // Spaces are dropped before the last six digits are taken: 0123 456 78 9 becomes 0123456789
    // and gives 456789. A shorter number goes in whole, and a blank one leaves the end of the name
    // empty.
    EXPECT_EQ(ReportFileName(t, "01234567890"), "20070302__14-05-09__567890.LNT");
    EXPECT_EQ(ReportFileName(t, "0891"), "20070302__14-05-09__0891.LNT");
    EXPECT_EQ(ReportFileName(t, "0123 456 78 9 "), "20070302__14-05-09__456789.LNT");
    EXPECT_EQ(ReportFileName(t, "   "), "20070302__14-05-09__.LNT");
}

TEST_F(Run, ASaveNeverReplacesAReport) {
    run.ResultsUnsaved = true;
    run.LoadPage(kLastPage);
    // On the last page this button saves instead of turning the page.
    run.ClickNextButton();
    const fs::path first = dir / kResultsFolder / "20070302__14-05-09__567890.LNT";
    EXPECT_EQ(run.LastFile, first.string());
    EXPECT_TRUE(fs::exists(first));
    EXPECT_FALSE(run.ResultsUnsaved);
    EXPECT_FALSE(run.NextButton.visible);
    // The file is left readable by owner, group and others and writable by none of them, as a
    // saved report is not meant to change.
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // The clock stands still, so the name is taken and a number is added, beginning at 2.
    ASSERT_TRUE(run.SaveResults());  // the same second again
    EXPECT_EQ(run.LastFile, (dir / kResultsFolder / "20070302__14-05-09__567890_2.LNT").string());
    ASSERT_TRUE(run.SaveResults());
    EXPECT_EQ(run.LastFile, (dir / kResultsFolder / "20070302__14-05-09__567890_3.LNT").string());
    EXPECT_TRUE(reportMessages.empty());
}

// The report whose results the pages show: the saved one until a run or
// New changes them, the reviewed one in review.
TEST_F(Run, TheShownReportIsTheSavedOneUntilTheResultsChange) {
    ScriptRuns();
    EXPECT_EQ(run.ShownReport(), "");
    ASSERT_TRUE(run.SaveResults());
    EXPECT_EQ(run.ShownReport(), run.LastFile);
    run.ReviewMode = true;
    run.ReviewedReport = "/elsewhere/20240131__09-05-03__555555.LNT";
    EXPECT_EQ(run.ShownReport(), run.ReviewedReport);
    EXPECT_FALSE(run.SaveResults());  // nothing is saved in review
    run.ReviewMode = false;
    EXPECT_EQ(run.ShownReport(), run.LastFile);
    // A run changes the results, so the saved file no longer describes the pages.
    run.ClickRunTest();
    EXPECT_EQ(run.ShownReport(), "");
    ASSERT_TRUE(run.SaveResults());
    run.ClearPages_Restart();
    EXPECT_EQ(run.ShownReport(), "");
}

TEST(ReportName, TheCaptionNamesTheReportsFileFirst) {
    EXPECT_EQ(CaptionNamingReport("Lintor (V2.04-0),  Corvane.", "/opt/lintor/Corvane_Lintor_Tests/a.LNT"),
              "a.LNT - Lintor (V2.04-0),  Corvane.");
    EXPECT_EQ(CaptionNamingReport("Lintor (V2.04-0),  Corvane.", ""), "Lintor (V2.04-0),  Corvane.");
}

// New empties the speech number the services page shows until a run
// configures the tester again; a report saved meanwhile holds the number of
// the defaults file all the same.
TEST_F(Run, ASavedReportHoldsTheConfigurationsSpeechNumberAfterNew) {
    run.SpeechNumber = "0891112233";
    pages.services.speechNumber = "0891112233";
    run.ClearPages_Restart();
    EXPECT_EQ(pages.services.speechNumber, "");
    ASSERT_TRUE(run.SaveResults());
    report::ReportPages saved;
    ASSERT_TRUE(report::ReadReport(run.LastFile, saved).accepted);
    EXPECT_EQ(saved.services.speechNumber, "0891112233");
    // The number is put in for the file only; the page stays as New left it.
    EXPECT_EQ(pages.services.speechNumber, "");
}

// The results folder gone since the start (removed, moved away): Save
// Results and New's "Save & New" make it again, as the start does.
TEST_F(Run, AMissingResultsFolderIsMadeAgainAndTheReportSaved) {
    for (const bool fromNew : {false, true}) {
        SCOPED_TRACE(fromNew ? "Save & New" : "Save Results");
        // The folder goes again in each round, as the round before has made it.
        fs::remove_all(dir / kResultsFolder);
        run.ResultsUnsaved = true;
        if (fromNew) {
            // This answer sends the query through SaveResults, and it returns true only because
            // the report was written.
            answer = kAnswerSaveNew;
            EXPECT_TRUE(QueryNewOverUnsaved(run));
        } else {
            run.LoadPage(kLastPage);
            run.ClickNextButton();
        }
        // The message is read only if the expectation fails, when there is one to read.
        EXPECT_TRUE(reportMessages.empty()) << reportMessages.front();
        EXPECT_FALSE(run.ResultsUnsaved);
        EXPECT_EQ(fs::path(run.LastFile).parent_path(), dir / kResultsFolder);
        EXPECT_TRUE(fs::is_regular_file(run.LastFile));
    }
}

// A results folder that cannot be made is said with its path and the
// system's reason; the results stay unsaved and Save is still offered.
TEST_F(Run, AFailedSaveKeepsTheResultsUnsaved) {
    fs::remove_all(dir / kResultsFolder);
    // A plain file of the same name keeps the folder from being made, even for a user with full
    // rights.
    std::ofstream(dir / kResultsFolder) << "a file where the folder goes";
    run.ResultsUnsaved = true;
    run.LoadPage(kLastPage);
    run.ClickNextButton();
    ASSERT_EQ(reportMessages.size(), 1u);
    EXPECT_EQ(reportMessages[0], "Cannot write to File:\r\nFile exists\r\nThe folder " + (dir / kResultsFolder).string() +
                                     " cannot be made.");
    EXPECT_TRUE(run.ResultsUnsaved);
    EXPECT_TRUE(run.NextButton.visible);  // Save is still offered
    EXPECT_EQ(run.LastFile, "");

    // "Save & New" and "Save & Auto" do not go on after a failed save.
    answer = kAnswerSaveNew;
    // SaveResults gives false, so the query returns false before it clears ResultsUnsaved.
    EXPECT_FALSE(QueryNewOverUnsaved(run));
    EXPECT_EQ(reportMessages.size(), 2u);
    bool dialogShown = false;
    run.hooks.showFormAuto = [&] { dialogShown = true; };
    answer = kAnswerSaveAuto;
    run.ClickMnuAuto();
    EXPECT_EQ(messages.back(), (std::pair<int, int>{kMessageResultsUnsaved, kButtonSetSaveAuto}));
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(run.ResultsUnsaved);

    // With the obstacle gone the same click and answer make the folder, save and go on to the
    // dialog.
    fs::remove(dir / kResultsFolder);
    run.ClickMnuAuto();
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(run.ResultsUnsaved);
}

TEST_F(Run, NextFromPage1NeedsBothNumbers) {
    pages.line.b2Number = "  ";
    run.ClickNextButton();
    EXPECT_EQ(run.CurrentPage, kLinePage);
    EXPECT_EQ(messages, (std::vector<std::pair<int, int>>{{kMessageNumbersMissing, kButtonSetOk}}));
    run.ClickRunTest();
    EXPECT_FALSE(run.RunPressed);
    // The second message comes from Run Test, which makes the same check as Next.
    EXPECT_EQ(messages.size(), 2u);

    pages.line.b2Number = "0891";
    run.ClickNextButton();
    EXPECT_EQ(run.CurrentPage, kServicesPage);
    pages.services.supplementary[0].checked = true;  // M.S.N./D.D.I. needs its number
    bool focused = false;
    run.hooks.focusDialNumber = [&] { focused = true; };
    // The run is refused before it starts, and the focus goes to the field that lacks its number.
    run.ClickRunTest();
    EXPECT_EQ(messages.back(), (std::pair<int, int>{kMessageDialNumberMissing, kButtonSetOk}));
    EXPECT_TRUE(focused);
    EXPECT_FALSE(run.TestRunning);
    run.ClickPreviousButton();
    EXPECT_EQ(run.CurrentPage, kLinePage);
}

TEST_F(Run, AnAutomaticChainRunsThePagesAndEndsOnce) {
    // These are checked inside each page run, so the abort caption and the locked Review button
    // have to last across the whole chain.
    ScriptRuns([&](int) {
        EXPECT_TRUE(run.TestRunning);
        EXPECT_EQ(run.RunTest.caption, kAbortAutoTestCaption);
        EXPECT_FALSE(run.toolbarEnabled[kToolReview]);
    });
    // Setting AutoTest stands for the user's start in the dialog; ClickMnuAuto starts the chain
    // when the dialog returns with it set.
    run.hooks.showFormAuto = [&] { run.AutoTest = true; };
    run.ClickMnuAuto();
    EXPECT_EQ(pagesRun, (std::vector<int>{1, 2, 3}));
    // Three page runs each call FinishTestButtons, yet the end of the run is reported once.
    EXPECT_EQ(runsEnded, 1);
    EXPECT_FALSE(run.AutoTest);
    EXPECT_FALSE(run.TestRunning);
    EXPECT_TRUE(run.ResultsUnsaved);
    EXPECT_EQ(run.CurrentPage, kBertPage);
    EXPECT_EQ(run.NextButton.caption, kSaveResultsCaption);
    EXPECT_EQ(run.RunTest.caption, kRunTestDesignCaption);
    EXPECT_EQ(run.RunTest.faceColour, kRunIdleFace);
    EXPECT_TRUE(run.toolbarEnabled[kToolReview]);
    EXPECT_FALSE(run.toolbarEnabled[kToolAnalyser]);  // no analysis program found
}

TEST_F(Run, AChainAbortedOnPage2StopsThereWithAutoTestCleared) {
    ScriptRuns([&](int page) {
        // While a run is on, the same button aborts. This click returns into the page run, which
        // then ends by itself.
        if (page == kServicesPage) run.ClickRunTest();  // the user's abort, nested in the run
    });
    run.hooks.showFormAuto = [&] { run.AutoTest = true; };
    run.ClickMnuAuto();
    EXPECT_EQ(pagesRun, (std::vector<int>{1, 2}));
    EXPECT_FALSE(run.AutoTest);
    EXPECT_TRUE(state.StopTest);
    EXPECT_EQ(runsEnded, 1);
    EXPECT_TRUE(run.RunTest.enabled);
    EXPECT_EQ(run.RunTest.caption, kRunTestDesignCaption);
    // The next click starts a fresh run of the shown page.
    pagesRun.clear();
    // New hooks without the nested click, or the fresh run would abort itself again.
    ScriptRuns();
    run.ClickRunTest();
    EXPECT_EQ(pagesRun, (std::vector<int>{kServicesPage}));
    // StopTest stays set after an abort until the next run clears it.
    EXPECT_FALSE(state.StopTest);
}

TEST_F(Run, AnAbortDuringABitErrorTestSendsBreakFirst) {
    ScriptRuns([&](int) {
        run.BertInProgress = true;
        run.ClickRunTest();
        // The nested click returns only after the Break was sent and answered, so the flag is
        // already down here.
        EXPECT_TRUE(breakSent);
        EXPECT_FALSE(run.BertInProgress);
        EXPECT_FALSE(run.RunTest.enabled);  // until the run has ended
    });
    run.LoadPage(kBertPage);
    run.ClickRunTest();
    EXPECT_EQ(state.LastJob, DVLC_BREAK);
    EXPECT_TRUE(run.RunTest.enabled);

    // New during the Break's wait: the abort returns at once.
    breakSent = false;
    // The wait now ends by AbortAll instead of the Break's answer, and the abort then leaves
    // BertInProgress and StopTest as they were.
    run.hooks.breakAndWait = [&] { state.AbortAll = true; };
    ScriptRuns([&](int) {
        run.BertInProgress = true;
        run.ClickRunTest();
        EXPECT_TRUE(run.BertInProgress);
        EXPECT_FALSE(state.StopTest);
    });
    run.ClickRunTest();
}

// A lost link ends the run from inside its wait. Once the run has returned
// (its unfinished cells crossed), the strips are as any ended run leaves
// them: the result can be saved, printed and reviewed. Nothing tests until
// New.
TEST_F(Run, ARunEndedByALostLinkLeavesTheStripsOfAnEndedRun) {
    struct Case {
        int page;
        bool analyserFound;
    };
    // The two rounds differ in page and in analyserFound, so the Analyser button is seen both off
    // and on.
    for (const Case c : {Case{kLinePage, false}, Case{kBertPage, true}}) {
        run.AnalyserFound = c.analyserFound;
        run.ResultsUnsaved = false;
        // The round before ended with the link lost, so both flags are set back first.
        state.Connected = true;
        state.AbortAll = false;
        auto lose = [&] {
            // The message handler's lost link, nested in the run's wait.
            state.AbortAll = true;
            state.Connected = false;
            run.LinkLost();
            EXPECT_FALSE(run.toolbarEnabled[kToolReview]) << "before the run has crossed its cells";
        };
        // These hooks do not call FinishTestButtons, so the Review button checked below is given
        // back by the caller once they return.
        run.hooks.runLineTest = run.hooks.runBertTest = lose;
        run.LoadPage(c.page);
        run.ClickRunTest();
        for (int b : {kToolNew, kToolReview, kToolPrint, kToolTrace}) EXPECT_TRUE(run.toolbarEnabled[b]) << b;
        EXPECT_EQ(run.toolbarEnabled[kToolAnalyser], c.analyserFound);
        EXPECT_FALSE(run.toolbarEnabled[kToolAuto]);
        EXPECT_FALSE(run.RunTest.enabled);
        EXPECT_FALSE(run.TestRunning);
        EXPECT_TRUE(run.ResultsUnsaved);
        EXPECT_TRUE(run.NextButton.visible && run.NextButton.enabled) << c.page;
        if (c.page == kBertPage) {
            EXPECT_EQ(run.NextButton.caption, kSaveResultsCaption);
        }
    }
}

TEST_F(Run, ClearPagesRestartResetsEveryPage) {
    int defaults = 0, enables = 0;
    run.hooks.setservicedefaults = [&] { ++defaults; };
    run.hooks.setserviceenables = [&] { ++enables; };
    run.ResultsUnsaved = true;
    // The values set from here on differ from what New leaves, so a field it forgot would show;
    // the bus type is the one that must survive.
    pages.pageRunFlags.fill(true);
    pages.line.busType = "S-Bus";
    pages.line.layer1 = {report::CellState::Pass, ""};
    pages.line.volts = {"40 [P]", "Voltage Good", "tip"};
    pages.services.tele[3].cell = {report::CellState::Fail, "x"};
    pages.services.dialNumber = "0891";
    pages.bert.g821[2] = "0.0";
    pages.bert.combos[2].selected = 0;
    handler.Status = {"a", "b", "c"};
    run.lineInputsEnabled = false;
    run.LoadPage(kBertPage);
    run.ClearPages_Restart();
    EXPECT_FALSE(run.ResultsUnsaved);
    EXPECT_EQ(pages.pageRunFlags, (std::array<bool, report::kPageRunFlagCount>{}));
    EXPECT_EQ(pages.line.busType, "S-Bus");  // the connection's, not the run's
    EXPECT_EQ(pages.line.layer1, report::ResultCell{});
    EXPECT_EQ(pages.line.volts, report::ValueCell{});
    EXPECT_EQ(pages.services.tele[3].cell, report::ResultCell{});
    EXPECT_EQ(pages.services.dialNumber, "");
    EXPECT_EQ(pages.services.subAddressSend, kSubAddressReset);
    EXPECT_EQ(pages.bert.g821[2], "");
    EXPECT_EQ(pages.bert.combos[2].selected, 1);
    EXPECT_EQ(handler.Status, StatusNumbers{});
    EXPECT_TRUE(run.lineInputsEnabled);
    // The service defaults and enables are left to hooks, and each must be called once.
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(enables, 1);
    EXPECT_EQ(run.CurrentPage, kLinePage);
}

}  // namespace
}  // namespace lintor
