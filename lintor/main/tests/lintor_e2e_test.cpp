// Lintor's connection sequence and line test through the real device-link
// pair (copied into a program folder of its own, as the program loads it)
// against the tester emulator on a pseudo-terminal. HOME and the XDG
// folders are temporary; every GUI wait runs on a shortened time scale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "lintor/common/frmmsgbox.h"
#include "lintor/common/gui_time.h"
#include "lintor/main/connection_sequence.h"
#include "lintor/main/form_start_up.h"
#include "lintor/main/main_window_life.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/bert_run.h"
#include "lintor/main/page_runs.h"
#include "lintor/main/services_rules.h"
#include "lintor/main/session_questions.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

using emulator::TesterScript;
using emulator::Verdict;

// 10 s for the port open become 2 s: the link comes up well within it even
// on a busy machine.
constexpr double kTimeScale = 0.2;
constexpr int kPort = 7;
constexpr int kPortWithoutTester = 250;
constexpr std::uint8_t kSBusInterface = 0;  // the tester's code that reads as line type 1
constexpr std::uint8_t kUInterface = 1;
constexpr std::uint8_t kTestBlockClass = 8;
constexpr std::uint8_t kCallTestType = 8;  // a data call or a bit error test
constexpr std::uint8_t kBreakTestType = 1;
constexpr int kSup = kBearerServiceCount + kTeleserviceCount;  // the first supplementary row

bool WaitUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// HOME and the XDG folders point into one temporary folder before anything
// reads them; the program folder holds the device-link pair.
struct Folders {
    Folders() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            ::setenv(name, QDir(home.path()).filePath(QString(name).toLower()).toLocal8Bit().constData(), 1);
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        for (const char* lib : {"libdevlink.so", "libx75port.so"})
            QFile::copy(QDir(LINTOR_NEW_DLLS).filePath(lib), QDir(program.path()).filePath(lib));
    }
    QTemporaryDir home, program;
};
Folders& TheFolders() {
    static Folders folders;
    return folders;
}

class LintorEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TheFolders();
        binding_ = new DevLinkBinding(QDir(TheFolders().program.path()).filePath("libdevlink.so").toStdString());
    }
    void SetUp() override {
        testing::EnsureApplication();
        GuiTime::SetScale(kTimeScale);
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Lintor", "Lintor").clear();
        const QString program = TheFolders().program.path();
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->SetProgramDir(program);
        window_->State().ComPort = kPort;
        life_ = new MainWindowLife(*window_, program, {QDir(program).filePath("desk"), QDir(program).filePath("apps")});
        life_->holdScreenSaver = false;
        life_->showHardwareSelection = [](QWidget*) {};
        connection_ = new ConnectionSequence(*window_, *life_, program);
        connection_->startDetached = [this](const QString& p, const QStringList&, const QString&) {
            started_.push_back(p);
            return true;
        };
        window_->PageRunner().playPassSound = [this] { ++passSounds_; };
        window_->Run().hooks.message = [this](int entry, int) {
            messages_.push_back(entry);
            return answer_;
        };
        window_->Pages().line.b1Number = "0123";
        window_->Pages().line.b2Number = "04567";
        window_->show();
        ASSERT_TRUE(WaitUntil([this] { return life_->Activated; }));
    }
    void TearDown() override {
        window_.reset();
        tester_.reset();
        GuiTime::SetScale(1);
    }
    void StartTester(const std::function<void(TesterScript&)>& change = {}) {
        tester_ = std::make_unique<emulator::TesterEmulator>();
        tester_->UpdateScript([&](TesterScript& s) {
            s.line.interfaceCode = kSBusInterface;
            if (change) change(s);
        });
        map_.Map(kPort, tester_->SlavePath());
        tester_->Start();
    }
    // New as the user starts it; true when the sequence ended connected.
    bool Connect() {
        connection_->ConnectHandheld();
        return window_->State().Connected;
    }
    void RunPage(int page) {
        window_->Run().LoadPage(page);
        window_->Run().ClickRunTest();
    }
    void RunLineTest() { RunPage(kLinePage); }
    int Commands(std::uint8_t testType) const {
        int n = 0;
        for (const emulator::Command& c : tester_->Commands())
            if (c.cls == kTestBlockClass && c.Kind() == testType) ++n;
        return n;
    }
    int DataCalls() const { return Commands(kCallTestType); }

    static DevLinkBinding* binding_;
    Test_Dll dll_{*binding_};
    testing_pty::PortMapFolder map_;
    std::unique_ptr<emulator::TesterEmulator> tester_;
    std::unique_ptr<MdiFormLintor> window_;
    MainWindowLife* life_ = nullptr;
    ConnectionSequence* connection_ = nullptr;
    std::vector<int> messages_;
    std::vector<QString> started_;
    int answer_ = kAnswerNo;
    int passSounds_ = 0;
};
DevLinkBinding* LintorEndToEnd::binding_ = nullptr;

TEST_F(LintorEndToEnd, ConnectionOutcomes) {
    struct Case {
        const char* name;
        std::function<void(TesterScript&)> script;
        bool connected;
        std::vector<int> messages;
        std::string busType;
    };
    const std::vector<Case> cases{
        {"S bus", {}, true, {}, "S-Bus"},
        {"no answer to remote-on", [](TesterScript& s) { s.answerRemoteOn = false; }, false, {kMessageNoTesterAnswer}, ""},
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
         false, {kMessageNoLine}, "S-Bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        window_->Run().RunTest.enabled = false;  // as New leaves it
        StartTester(c.script);
        EXPECT_EQ(Connect(), c.connected);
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

TEST_F(LintorEndToEnd, ALineTestFillsPage1WithTheTestersResults) {
    StartTester();
    ASSERT_TRUE(Connect());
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
    tester_->UpdateScript([](TesterScript& s) { s.layer2.verdict = Verdict::Passes(); });
    EXPECT_TRUE(WaitUntil([this] { return window_->State().Connected; }));
    EXPECT_TRUE(window_->Run().RunTest.enabled);
    EXPECT_EQ(window_->Pages().line.b1b2.state, report::CellState::Empty);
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

// An abort sends Break and waits for its answer; the next Run starts afresh.
TEST_F(LintorEndToEnd, AnAbortDuringABitErrorTestBreaksItAndTheNextRunStartsAfresh) {
    constexpr int kLongAfterTheTestMs = 60000;
    StartTester([](TesterScript& s) {
        s.bitError.interim = {{0, 0, 20, 0}};
        s.bitError.reportIntervalMs = kLongAfterTheTestMs;
        s.bitError.runToSetTime = true;
    });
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

}  // namespace
}  // namespace lintor
