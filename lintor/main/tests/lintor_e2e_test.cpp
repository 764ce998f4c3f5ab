// Lintor's connection sequence and page runs through the real device-link
// pair against the tester emulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "common/button_caption.h"
#include "common/message_table.h"
#include "common/text_input.h"
#include "lintor/runs/cut_short.h"
#include "lintor/windows/form_bert.h"
#include "lintor/main/tests/lintor_e2e_fixture.h"
#include "lintor/pages/report.h"
#include "lintor/pages/report_dialogs.h"

namespace lintor {
namespace {

// Which waits of a connection nothing answers: they run at
// kUnansweredTimeScale. The scale changes when the tester receives the
// command before them, so every wait that an answer ends was set before.
enum class Unanswered { None, EveryWait, AfterTheLine };

TEST_F(LintorEndToEnd, ConnectionOutcomes) {
    struct Case {
        const char* name;
        std::function<void(TesterScript&)> script;
        bool connected;
        std::vector<int> messages;
        std::string busType;
        Unanswered unanswered = Unanswered::None;
    };
    const std::vector<Case> cases{
        {"S bus", {}, true, {}, "S-Bus"},
        // Nothing answers the open, the one wait: it ends at a shorter scale.
        {"no answer to remote-on", [](TesterScript& s) { s.answerRemoteOn = false; }, false, {kMessageNoTesterAnswer}, "",
         Unanswered::EveryWait},
        {"wrong protocol version", [](TesterScript& s) { s.protocolVersion = 3; }, false, {kMessagePortRefused}, ""},
        {"U interface with set-up", [](TesterScript& s) { s.line.interfaceCode = kUInterface; }, true, {}, "U-Bus"},
        {"forwarding active",
         [](TesterScript& s) {
             s.callForwarding.entries = {{1, 0, "0123", "0999"}};
             s.callForwarding.status = 1;
         },
         false, {kMessageForwardingActive}, "S-Bus"},
        {"query unanswered, break answered", [](TesterScript& s) { s.callForwarding.verdict = Verdict::NoAnswer(); },
         true, {}, "S-Bus"},
        {"query and break unanswered",
         [](TesterScript& s) {
             s.callForwarding.verdict = Verdict::NoAnswer();
             s.breakTest = Verdict::NoAnswer();
         },
         false, {kUntabledMessage}, "S-Bus", Unanswered::AfterTheLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        window_->Run().RunTest.enabled = false;  // as New leaves it
        StartTester(c.script);
        if (c.unanswered == Unanswered::EveryWait) GuiTime::SetScale(kUnansweredTimeScale);
        if (c.unanswered == Unanswered::AfterTheLine) ShortenWaitsAfterTheLine();
        EXPECT_EQ(Connect(), c.connected);
        GuiTime::SetScale(kTimeScale);
        EXPECT_EQ(messages_, c.messages);
        EXPECT_EQ(window_->Run().RunTest.enabled, c.connected);
        EXPECT_EQ(window_->Pages().line.busType, c.busType);
        if (c.connected) {
            EXPECT_EQ(window_->Pages().line.layer1.state, report::CellState::Pass);
        }
        window_->Dll().StopTestThread();
        tester_.reset();
    }
}

TEST_F(LintorEndToEnd, APortWithoutATesterOffersTheHardwareChoiceThatRestarts) {
    window_->State().ComPort = kPortWithoutTester;
    answer_ = kAnswerHardwareSelect;
    EXPECT_FALSE(Connect());
    EXPECT_EQ(messages_, std::vector<int>{kMessagePortRefused});
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_TRUE(started_[0].endsWith("/restart"));
    EXPECT_TRUE(WaitUntil([this] { return !window_->isVisible(); }));
}

// The box as the user sees it: the shipped table's message 17, and under its
// prompt the port, the device the port map gives it (or the default device
// where the map has no link) and the system's reason.
TEST_F(LintorEndToEnd, APortThatCannotBeOpenedIsNamedWithItsDeviceAndTheReason) {
    std::string error;
    const auto table = LoadMessageTable(LINTOR_DATA_DIR "/dat/msgbox.dat", &error);
    ASSERT_TRUE(table) << error;
    window_->SetMessageTable(*table);
    connection_->showPortMessage = showPortMessageBox_;
    life_->ConnectHandheld = [] {};  // the box's "Retry" starts New: no second sequence
    testing_pty::PtyPair held;
    const testing_pty::LockHolder holder(held.SlavePath());
    ASSERT_TRUE(holder.Held());
    const std::string missing = (map_.Path() / "ttyUSB9").string();
    const struct {
        std::string device;
        const char* reason;
    } cases[] = {{missing, "No such file or directory"}, {held.SlavePath(), "Device or resource busy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        map_.Map(kPort, c.device);
        QString title, prompt;
        testing::AnswerNextMessageBox(&title, &prompt);
        EXPECT_FALSE(Connect());
        EXPECT_EQ(title, "Serial Port Error");
        EXPECT_EQ(prompt.toStdString(), "The serial port could not be opened.\nRetry, or choose the tester's hardware "
                                        "again.\nCOM" + std::to_string(kPort) + " (" + c.device + "): " + c.reason);
        window_->Dll().StopTestThread();
    }
    // Without a link the port opens its default device, and the box says so.
    window_->State().ComPort = kPortWithoutTester;
    QString title, prompt;
    testing::AnswerNextMessageBox(&title, &prompt);
    EXPECT_FALSE(Connect());
    EXPECT_EQ(title, "Serial Port Error");
    EXPECT_EQ(prompt.toStdString(), "The serial port could not be opened.\nRetry, or choose the tester's hardware "
                                    "again.\nCOM" + std::to_string(kPortWithoutTester) + " (/dev/ttyS" +
                                    std::to_string(kPortWithoutTester - 1) +
                                    "; no link in the port map): No such file or directory");
    window_->Dll().StopTestThread();
}

TEST_F(LintorEndToEnd, ALineTestFillsPage1WithTheTestersResults) {
    StartTester();
    ASSERT_TRUE(Connect());
    window_->Run().SpeechNumber = "0891112233";  // as the defaults file gives it
    RunLineTest();
    const report::LinePage& line = window_->Pages().line;
    for (const report::ResultCell* cell : {&line.layer1, &line.layer2, &line.b1b2, &line.b2b1})
        EXPECT_EQ(cell->state, report::CellState::Pass);
    EXPECT_EQ(line.volts.caption, "40.12V [N]");
    EXPECT_EQ(line.level.caption, "-1.50V");
    EXPECT_EQ(line.layer2Protocol, "P-MP");
    EXPECT_EQ(DataCalls(), 2);
    EXPECT_EQ(passSounds_, 1);
    EXPECT_TRUE(window_->Pages().pageRunFlags[kLinePage]);
    EXPECT_TRUE(window_->runStrip.RunTest->isEnabled());

    // The saved report carries the speech number the configuration sent.
    ASSERT_TRUE(QDir(TheFolders().program.path()).mkpath(kResultsFolder));
    ASSERT_TRUE(window_->Run().SaveResults());
    const auto saved = ReadFileBytes(window_->Run().LastFile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(SplitLines(*saved).at(7), "Speech Number, 0891112233");
}

TEST_F(LintorEndToEnd, AFailedDataCallShowsItsCauseAndTheSecondCallIsStillMade) {
    StartTester();
    ASSERT_TRUE(Connect());
    tester_->UpdateScript([](TesterScript& s) { s.bitError.verdict = Verdict::Fails(0x2A); });
    RunLineTest();
    const report::LinePage& line = window_->Pages().line;
    EXPECT_EQ(line.b1b2.state, report::CellState::Fail);
    EXPECT_EQ(line.b1b2.tag.rfind("Error 42", 0), 0u) << line.b1b2.tag;
    EXPECT_EQ(line.b2b1.state, report::CellState::Fail);
    EXPECT_EQ(DataCalls(), 2);
    EXPECT_EQ(window_->PageRunner().PauseMs, 10000);
    EXPECT_EQ(passSounds_, 0);
}

TEST_F(LintorEndToEnd, AFailedLayer2PlaysNoPassSound) {
    StartTester();
    ASSERT_TRUE(Connect());
    tester_->UpdateScript([](TesterScript& s) { s.layer2.verdict = Verdict::Fails(0x11); });
    RunLineTest();
    EXPECT_EQ(window_->Pages().line.layer2.state, report::CellState::Fail);
    EXPECT_EQ(window_->Pages().line.b2b1.state, report::CellState::Pass);
    EXPECT_EQ(passSounds_, 0);
}

TEST_F(LintorEndToEnd, NewDuringTheLineTestEndsTheWaitAndConnectsAgain) {
    StartTester();
    ASSERT_TRUE(Connect());
    tester_->UpdateScript([](TesterScript& s) { s.layer2.verdict = Verdict::NoAnswer(); });
    constexpr int kWhileLayer2IsAskedMs = 100;
    window_->onRecord = [this](std::intptr_t job) {
        if (job == DVLC_LAYER1 && window_->Run().TestRunning)
            QTimer::singleShot(kWhileLayer2IsAskedMs, life_, &MainWindowLife::MnuNew_Click);
    };
    answer_ = kAnswerYes;  // "New Only" over the unsaved run
    RunLineTest();         // returns when New ends its wait
    window_->onRecord = nullptr;
    EXPECT_TRUE(window_->State().AbortAll);
    EXPECT_EQ(messages_, std::vector<int>{kMessageNewUnsaved});
    // The calls the run did not reach are crossed until New resets the pages.
    EXPECT_EQ(window_->Pages().line.b1b2.state, report::CellState::Fail);
    EXPECT_EQ(window_->Pages().line.b1b2.tag.rfind(kCutShortByUser, 0), 0u);
    tester_->UpdateScript([](TesterScript& s) { s.layer2.verdict = Verdict::Passes(); });
    EXPECT_TRUE(WaitUntil([this] { return window_->Pages().line.b1b2.state == report::CellState::Empty; }));
    EXPECT_TRUE(WaitUntil([this] { return window_->State().Connected; }));
    EXPECT_TRUE(window_->Run().RunTest.enabled);
}

TEST_F(LintorEndToEnd, RemoteModeEndedByTheTesterDuringARunShowsTheLostLink) {
    StartTester();
    ASSERT_TRUE(Connect());
    tester_->UpdateScript([](TesterScript& s) { s.layer2.verdict = Verdict::NoAnswer(); });
    window_->onRecord = [this](std::intptr_t job) {
        if (job == DVLC_LAYER1 && window_->Run().TestRunning) tester_->EndRemoteMode();
    };
    QString title;
    testing::OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        box->findChild<QPushButton*>("command1_0")->click();
    });
    RunLineTest();  // returns: the lost link ends every wait
    EXPECT_EQ(title, kLinkLostTitle);
    // The cells the run did not reach carry the cross and the reason.
    const report::LinePage& line = window_->Pages().line;
    EXPECT_EQ(line.layer1.state, report::CellState::Pass);
    for (const report::ResultCell* cell : {&line.layer2, &line.b1b2, &line.b2b1}) {
        EXPECT_EQ(cell->state, report::CellState::Fail);
        EXPECT_EQ(cell->tag.rfind(kCutShortByLostLink, 0), 0u) << cell->tag;
    }
    EXPECT_FALSE(window_->Run().PagePassed[kLinePage]);
    EXPECT_FALSE(window_->State().Connected);
    EXPECT_FALSE(window_->runStrip.RunTest->isEnabled());
    EXPECT_TRUE(window_->Run().toolbarEnabled[kToolNew]);
}

// The services run: passes, a failure with its cause, and both shared
// groups (identification rows 4 and 6, forwarding rows 7 and 9).
TEST_F(LintorEndToEnd, AServicesRunWithPassesAFailureAndBothGroups) {
    static constexpr std::uint8_t kFailingKind = 0;
    static constexpr std::uint8_t kIdentificationCode = 3, kForwardingCode = 5;  // the tester's codes of the two groups
    StartTester([](TesterScript& s) {
        s.service.byKind[kFailingKind] = Verdict::Fails(47);
        s.supplementary.byTesterCode[kIdentificationCode] = {{{'+', 0}, {'+', 0}, {'+', 0}, {'+', 0}}, ""};
        s.supplementary.byTesterCode[kForwardingCode] = {{{'+', 0}, {'+', 0}, {'+', 0}}, ""};
    });
    ASSERT_TRUE(Connect());
    report::ServicesPage& page = window_->Pages().services;
    for (int k : {0, 1, kSup + 4, kSup + 6, kSup + 7, kSup + 9}) ServiceRowAt(page, k).checked = true;
    RunPage(kServicesPage);
    EXPECT_EQ(page.bearer[0].cell.state, report::CellState::Fail);
    EXPECT_EQ(page.bearer[0].cell.tag.rfind("Error 47", 0), 0u) << page.bearer[0].cell.tag;
    EXPECT_EQ(page.bearer[1].cell.state, report::CellState::Pass);
    for (int row : {4, 6, 7, 9}) EXPECT_EQ(page.supplementary[row].cell.state, report::CellState::Pass) << row;
    EXPECT_FALSE(window_->Run().PagePassed[kServicesPage]);
    EXPECT_TRUE(window_->Pages().pageRunFlags[kServicesPage]);
    EXPECT_TRUE(window_->runStrip.RunTest->isEnabled());
}

// A bit error test: interim reports while it runs, then the final one.
TEST_F(LintorEndToEnd, ABitErrorTestWithInterimReportsAndAFinalOne) {
    StartTester([](TesterScript& s) {
        s.bitError.interim = {{0, 0, 20, 0}, {0, 0, 40, 0}};
        s.bitError.reportIntervalMs = 50;
        s.bitError.runToSetTime = true;
        s.bitError.final = emulator::BitErrorReport{0, 1, 0, 0};
    });
    ASSERT_TRUE(Connect());
    window_->Pages().bert.destination = "B2 = 04567";
    int interim = 0;
    window_->onRecord = [&](std::intptr_t job) { interim += job == DVLC_BERT && window_->Run().BertInProgress; };
    RunPage(kBertPage);
    window_->onRecord = nullptr;
    EXPECT_GE(interim, 2);
    EXPECT_EQ(messages_, std::vector<int>{kMessageBertNoErrors});
    EXPECT_EQ(window_->Pages().bert.g821[0], "0");
    EXPECT_TRUE(window_->Run().PagePassed[kBertPage]);
    EXPECT_FALSE(window_->Run().BertInProgress);
}

// A bit error test whose first report comes at once and the next long after.
void OneReportThenALongPause(TesterScript& s) {
    constexpr int kLongAfterTheTestMs = 60000;
    s.bitError.interim = {{0, 0, 20, 0}};
    s.bitError.reportIntervalMs = kLongAfterTheTestMs;
    s.bitError.runToSetTime = true;
}

// An abort sends Break and waits for its answer; the next Run starts afresh.
TEST_F(LintorEndToEnd, AnAbortDuringABitErrorTestBreaksItAndTheNextRunStartsAfresh) {
    StartTester(OneReportThenALongPause);
    ASSERT_TRUE(Connect());
    window_->Pages().bert.destination = "B2 = 04567";
    window_->onRecord = [this](std::intptr_t job) {
        if (job == DVLC_BERT && window_->Run().RunPressed)
            QTimer::singleShot(0, window_.get(), [this] { window_->Run().ClickRunTest(); });  // the abort
    };
    RunPage(kBertPage);
    window_->onRecord = nullptr;
    EXPECT_EQ(Commands(kBreakTestType), 1);
    EXPECT_FALSE(window_->Run().BertInProgress);
    EXPECT_FALSE(window_->State().AbortAll);

    messages_.clear();
    tester_->UpdateScript([](TesterScript& s) {
        s.bitError.reportIntervalMs = 0;
        s.bitError.final = emulator::BitErrorReport{0, 1, 0, 0};
    });
    RunPage(kBertPage);
    EXPECT_EQ(Commands(kCallTestType), 2);
    EXPECT_EQ(messages_, std::vector<int>{kMessageBertNoErrors});
}

// A bit error test cut short by a lost link is never a clean one: all
// seven results are crossed with the reason, the page is not passed and a
// save writes the crosses. New then starts page 3 without them.
TEST_F(LintorEndToEnd, ABitErrorTestEndedByALostLinkIsMarkedUnfinished) {
    StartTester(OneReportThenALongPause);
    ASSERT_TRUE(Connect());
    window_->Pages().bert.destination = "B2 = 04567";
    window_->onRecord = [this](std::intptr_t job) {
        if (job == DVLC_BERT && window_->Run().BertInProgress) tester_->EndRemoteMode();
    };
    testing::OnNextModal([](QWidget* box) { box->findChild<QPushButton*>("command1_0")->click(); });
    RunPage(kBertPage);
    window_->onRecord = nullptr;
    ScreenShot("bert-lost-link");
    const report::BertPage& bert = window_->Pages().bert;
    for (const std::string& cell : bert.g821) EXPECT_EQ(cell, kG821FailedCaption);
    EXPECT_EQ(window_->PageRunner().bertLooks[0].tag.rfind(kCutShortByLostLink, 0), 0u);
    EXPECT_FALSE(window_->Run().PagePassed[kBertPage]);
    EXPECT_FALSE(window_->Pages().pageRunFlags[kBertPage]);
    EXPECT_TRUE(window_->Run().ResultsUnsaved);
    ASSERT_TRUE(QDir(TheFolders().program.path()).mkpath(kResultsFolder));
    ASSERT_TRUE(window_->Run().SaveResults());
    report::ReportPages saved;
    ASSERT_TRUE(report::ReadReport(window_->Run().LastFile, saved).accepted);
    EXPECT_EQ(saved.bert.g821[0], kG821FailedCaption);
    EXPECT_TRUE(WaitUntil([this] { return !window_->State().AbortAll; }));

    answer_ = kAnswerYes;  // "New Only": the report is on the disk
    life_->MnuNew_Click();
    ASSERT_TRUE(WaitUntil([this] { return window_->State().Connected && !window_->State().AbortAll; }));
    window_->Run().LoadPage(kBertPage);
    for (ClickLabel* cell : window_->FormBert->G821Results) {
        EXPECT_TRUE(cell->text().isEmpty()) << cell->text().toStdString();
        EXPECT_TRUE(cell->toolTip().isEmpty()) << cell->toolTip().toStdString();
    }
}

// A bit error test ended by a closed line (an adapter pulled) leaves the
// strips of any ended run: its Save button saves the crossed result, and
// Review Test and Print are there to look back at it and print it.
// Nothing tests until New.
TEST_F(LintorEndToEnd, ABitErrorTestEndedByAClosedLineCanBeSavedPrintedAndReviewed) {
    StartTester(OneReportThenALongPause);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(QDir(TheFolders().program.path()).mkpath(kResultsFolder));
    window_->Pages().bert.destination = "B2 = 04567";
    window_->onRecord = [this](std::intptr_t job) {
        if (job == DVLC_BERT && window_->Run().BertInProgress) tester_->Link().CloseLine();
    };
    testing::OnNextModal([](QWidget* box) { box->findChild<QPushButton*>("command1_0")->click(); });
    RunPage(kBertPage);  // returns: the lost link ends every wait
    window_->onRecord = nullptr;
    ASSERT_TRUE(WaitUntil([this] { return !window_->State().AbortAll; }));
    ScreenShot("closed-line-strips");
    const ToolbarWidgets& toolbar = window_->toolbar;
    for (int b : {kToolNew, kToolReview, kToolPrint}) EXPECT_TRUE(toolbar.BtnEnh1[b]->isEnabled()) << b;
    EXPECT_FALSE(toolbar.BtnEnh1[kToolAuto]->isEnabled());
    EXPECT_FALSE(window_->runStrip.RunTest->isEnabled());

    QPushButton* save = window_->runStrip.NextButton;
    ASSERT_TRUE(save->isVisible());
    EXPECT_EQ(CaptionOf(save), kSaveResultsCaption);
    save->click();
    EXPECT_FALSE(window_->Run().ResultsUnsaved);
    report::ReportPages saved;
    ASSERT_TRUE(report::ReadReport(window_->Run().LastFile, saved).accepted);
    EXPECT_EQ(saved.bert.g821[0], kG821FailedCaption);
    QString opened;
    testing::OnNextModal([&opened](QWidget* dialog) {
        opened = dialog->metaObject()->className();
        static_cast<QDialog*>(dialog)->reject();
    });
    toolbar.BtnEnh1[kToolReview]->click();
    EXPECT_EQ(opened, "lintor::FormHandHeldTests");
}

// "Save & New" while a bit error test runs saves it as unfinished, never
// with its interim figures as a clean test.
TEST_F(LintorEndToEnd, SaveAndNewDuringABitErrorTestSavesItUnfinished) {
    StartTester(OneReportThenALongPause);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(QDir(TheFolders().program.path()).mkpath(kResultsFolder));
    window_->Pages().bert.destination = "B2 = 04567";
    window_->onRecord = [this](std::intptr_t job) {
        if (job == DVLC_BERT && window_->Run().BertInProgress)
            QTimer::singleShot(0, life_, &MainWindowLife::MnuNew_Click);
    };
    answer_ = kAnswerSaveNew;
    RunPage(kBertPage);  // returns when New ends its wait
    window_->onRecord = nullptr;
    EXPECT_EQ(messages_, std::vector<int>{kMessageNewUnsaved});
    report::ReportPages saved;
    ASSERT_TRUE(report::ReadReport(window_->Run().LastFile, saved).accepted);
    for (const std::string& cell : saved.bert.g821) EXPECT_EQ(cell, kG821FailedCaption);
    EXPECT_TRUE(WaitUntil([this] { return window_->State().Connected && !window_->State().AbortAll; }));
}

// New ends a bit error test; the next line test, aborted while its first
// data call runs, lets that call finish and ends. No Break goes out: the
// tester is asked to break only by the device link's own release of the
// call, after the call's first report. A Break of the program's would end
// the call's job without a record, and the run would wait until New.
TEST_F(LintorEndToEnd, AnAbortAfterNewEndedABitErrorTestLetsTheDataCallFinish) {
    StartTester(OneReportThenALongPause);
    ASSERT_TRUE(Connect());
    window_->Pages().bert.destination = "B2 = 04567";
    window_->onRecord = [this](std::intptr_t job) {
        if (job == DVLC_BERT && window_->Run().BertInProgress)
            QTimer::singleShot(0, life_, &MainWindowLife::MnuNew_Click);
    };
    answer_ = kAnswerYes;  // "New Only" over the unsaved run
    RunPage(kBertPage);    // returns when New ends its wait
    ASSERT_TRUE(WaitUntil([this] { return window_->State().Connected && !window_->State().AbortAll; }));

    // The data calls' reports come late enough for the abort to fall inside the first call.
    constexpr int kCallReplyDelayMs = 300;
    window_->onRecord = [this](std::intptr_t job) {
        if (job == DVLC_LAYER2 && window_->Run().TestRunning)
            tester_->UpdateScript([](TesterScript& s) {
                s.bitError = {};
                s.replyDelayMs = kCallReplyDelayMs;
            });
    };
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> callAt{0}, breakAt{0};
    std::atomic<int> breaks{0};
    MdiFormLintor* window = window_.get();
    tester_->SetCommandHook([&](const emulator::Command& c) {
        if (c.cls != kTestBlockClass) return false;
        const Clock::rep now = Clock::now().time_since_epoch().count();
        if (c.Kind() == kCallTestType && callAt == 0) {
            callAt = now;
            QMetaObject::invokeMethod(window, [window] { window->Run().ClickRunTest(); }, Qt::QueuedConnection);
        } else if (c.Kind() == kBreakTestType && ++breaks == 1) {
            breakAt = now;
        }
        return false;
    });
    // Without its record the run would wait for the call until New.
    constexpr int kHangLimitMs = 5000;
    bool hung = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        hung = true;
        window_->State().AbortAll = true;
    });
    watchdog.start(kHangLimitMs);
    RunLineTest();
    watchdog.stop();
    window_->onRecord = nullptr;
    tester_->SetCommandHook({});

    EXPECT_FALSE(hung);
    EXPECT_FALSE(window_->Run().TestRunning);
    EXPECT_TRUE(window_->runStrip.RunTest->isEnabled());
    EXPECT_EQ(window_->Pages().line.b1b2.state, report::CellState::Pass);
    EXPECT_EQ(window_->Pages().line.b2b1.state, report::CellState::Empty);
    EXPECT_EQ(breaks, 1) << "the release of the call alone";
    EXPECT_GE(Clock::duration(breakAt - callAt), std::chrono::milliseconds(kCallReplyDelayMs))
        << "a break before the call's first report is the program's";
}

}  // namespace
}  // namespace lintor
