// The connection sequence over the fake device link: each outcome as the
// tester's answers make it, the toolbar it leaves and what the messages'
// answers start.
#include "lintor/main/connection_sequence.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <optional>

#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/main_window_life.h"
#include "lintor/main/mdi_form_lintor.h"
#include "testing/fake_devlink/fake_control.h"
#include "lintor/desktop/user_settings.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

// The record starts zeroed and the copy stops one byte short of RESULT_TEXT_SIZE, so the text
// stays terminated even when it is too long; strncpy alone would not see to that.
ResultRecord Reply(std::int32_t pass, const char* text = "") {
    ResultRecord r{};
    r.PassA = pass;
    std::strncpy(r.Strings[0], text, RESULT_TEXT_SIZE - 1);
    return r;
}

// Runs the event loop in short slices so that timers and queued calls can make `done` true. The
// condition is asked once more at the end, so one that comes true in the last slice still counts.
// limitMs is real time and is not shortened by kTimeScale.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

constexpr double kTimeScale = 0.05;  // the program's waits in these tests

// What the tester answers to each step; nullopt: no answer.
// The entry recorded for a message that is not in the table.
constexpr int kUntabled = -1;

// The defaults describe a run that connects, so a test changes only the answers it is about. Line
// text "1" leads to the S bus and "2" to the U interface. Forwarding is a list because one query
// can bring several records, of which "15" is the end. The break reply matters only when the query
// goes unanswered.
struct Tester {
    std::optional<ResultRecord> open = Reply(PASS_OK);
    std::optional<ResultRecord> line = Reply(PASS_OK, "1");  // S bus
    std::optional<ResultRecord> setup = Reply(PASS_OK);
    std::vector<ResultRecord> forwarding = {Reply(PASS_OK, "15")};
    std::optional<ResultRecord> breakReply = Reply(PASS_OK);
};

// Gives each test a main window over the fake device link and records what the sequence does to
// the outside: messages with their button sets, programs started and News requested. Hooks stand
// in for message boxes and process starts, and `answer` plays the user's button. Replies are
// scripted before the sequence runs, and the tests then check the recorded calls, the window's
// state and the messages.
class ConnectionSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        ASSERT_TRUE(settingsDir_.isValid());
        // 10 s become 500 ms and the break's 5 s 250 ms. The fake answers in
        // 1 ms, yet at a hundredth (100 ms, 50 ms for the break) a test
        // failed on a machine busy with a full test run.
        GuiTime::SetScale(kTimeScale);
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->SetProgramDir(program_.path());
        life_ = new MainWindowLife(*window_, program_.path(), {program_.filePath("desk"), program_.filePath("apps")});
        life_->holdScreenSaver = false;
        life_->showHardwareSelection = [](QWidget*) {};
        connection_ = new ConnectionSequence(*window_, *life_, program_.path());
        // Records the start instead of making it, and reports success as a real start would. The
        // arguments are not kept.
        connection_->startDetached = [this](const QString& program, const QStringList&, const QString& folder) {
            started_.push_back(program + " in " + folder);
            return true;
        };
        // `answer` is read when the message appears, so a test must set it before it runs the
        // sequence.
        window_->Run().hooks.message = [this](int entry, int set) {
            messages_.push_back({entry, set});
            return answer;
        };
        // A message with free text has no entry number, so it is stored under kUntabled and its
        // prompt is kept apart. All three message hooks append to the same list, which therefore
        // holds the messages in the order shown.
        connection_->showMessage = [this](const QString& prompt, int set, const QString&) {
            messages_.push_back({kUntabled, set});
            untabledPrompt_ = prompt;
            return answer;
        };
        connection_->showPortMessage = [this](int entry, int set, const QString& detail) {
            messages_.push_back({entry, set});
            refusalDetail_ = detail;
            return answer;
        };
        ResultRecord version = Reply(PASS_OK);
        // The version and layer answers are in place before the window is shown, so whatever its
        // activation asks for can be answered. The wait below lets each test start from an
        // activated window.
        answer_(DVLC_DLL_VERSION, DVLC_DLL_VERSION, 1, &version);
        ResultRecord layer = Reply(PASS_OK);
        answer_(DVLC_LAYER1, DVLC_LAYER1, 1, &layer);
        answer_(DVLC_LAYER2, DVLC_LAYER2, 1, &layer);
        window_->show();
        ASSERT_TRUE(WaitUntil([this] { return life_->Activated; }));
    }
    void TearDown() override {
        fake_.reset();
        window_.reset();
        // The scale is a static setting that would otherwise outlast this test and shorten the
        // waits of later ones.
        GuiTime::SetScale(1);
    }
    void reset_() { fake_.reset(); }
    void answer_(std::int32_t request, std::int32_t job, std::int32_t delayMs, const ResultRecord* record) {
        fake_.answer(request, job, delayMs, record);
    }
    // An empty optional scripts nothing, so that request goes unanswered. Forwarding records get
    // growing delays to arrive in list order: {"14", "15"} comes at 1 ms and 2 ms. Version and
    // layer answers are not included, so after reset_ a test has to script those it needs itself.
    void Script(const Tester& t) {
        if (t.open) answer_(DVLC_OPEN_COMM_PORT, DVLC_OPEN_COMM_PORT, 1, &*t.open);
        if (t.line) answer_(DVLC_DETECTED_LINE, DVLC_DETECTED_LINE, 1, &*t.line);
        if (t.setup) answer_(DVLC_SETUP_LINE, DVLC_SETUP_LINE, 1, &*t.setup);
        int delay = 1;
        for (const ResultRecord& r : t.forwarding) answer_(DVLC_CFI, DVLC_CFI, delay++, &r);
        if (t.breakReply) answer_(DVLC_BREAK, DVLC_BREAK, 1, &*t.breakReply);
    }
    // Runs the sequence once; a New it starts is counted, not run.
    void Connect() {
        // The counter is installed after the sequence has returned, so it catches a New that is
        // still pending then. Tests see the count only by running the event loop, which WaitUntil
        // does.
        connection_->ConnectHandheld();
        life_->ConnectHandheld = [this] { ++reconnects_; };
    }
    std::string Calls() { return fake_.Calls(); }
    std::vector<int> Entries() const {
        std::vector<int> entries;
        for (const auto& m : messages_) entries.push_back(m.first);
        return entries;
    }

    QString untabledPrompt_;
    QString refusalDetail_;
    testing::ScopedConfigFolder settingsDir_;
    QTemporaryDir program_;
    // The order of these members matters: binding_ is needed to build dll_, and dll_ to build the
    // window. Destruction runs the other way, so the window never outlives the link it uses.
    testing::FakeControl fake_{FAKE_DEVLINK};
    DevLinkBinding binding_{FAKE_DEVLINK};
    Test_Dll dll_{binding_};
    std::unique_ptr<MdiFormLintor> window_;
    MainWindowLife* life_ = nullptr;
    ConnectionSequence* connection_ = nullptr;
    std::vector<std::pair<int, int>> messages_;
    std::vector<QString> started_;
    int answer = kAnswerNo;
    int reconnects_ = 0;
};

TEST_F(ConnectionSequenceTest, AnSBusConnectsWithItsPointAndTerminationAndEnablesRunTest) {
    Script({});
    Connect();
    // The whole call string is compared, so an extra request fails too: the S bus has no SetupLine
    // between DetectLine and Layer1, and an answered CFI needs no Break.
    EXPECT_EQ(Calls(), "TestThread;RequestDLLVersion;RequestOpenCommport(1);DetectLine;Layer1;Layer2;CFI(\"\");");
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(window_->State().Connected);
    EXPECT_TRUE(window_->State().SerialLinkOpen);
    EXPECT_TRUE(window_->Run().RunTest.enabled);
    for (int b : {kToolAuto, kToolNew, kToolReview, kToolPrint, kToolTrace})
        EXPECT_TRUE(window_->Run().toolbarEnabled[b]) << b;
    const FormStartUp& page = *window_->FormStartUp;
    EXPECT_EQ(window_->Pages().line.busType, "S-Bus");
    EXPECT_EQ(window_->Pages().line.connectionPoint, 1);
    EXPECT_EQ(window_->Pages().line.termination, (std::array<int, 3>{1, 1, 1}));
    // Option1[0] is one of the two points the U interface offers in the next test, so finding it
    // hidden here shows that the layout follows the detected line.
    EXPECT_TRUE(page.Option1[0]->isHidden());
    EXPECT_FALSE(page.Option1[5]->isHidden());
    EXPECT_FALSE(page.Check1[0]->isHidden());
    EXPECT_TRUE(page.Frame3->isHidden());
    EXPECT_EQ(window_->Pages().line.layer1.state, report::CellState::Pass);
}

TEST_F(ConnectionSequenceTest, AUInterfaceIsSetUpAndOffersItsTwoPoints) {
    Tester t;
    t.line = Reply(PASS_OK, "2");
    Script(t);
    // The progress frame's large caption, and whether it blinks, as each answer arrives.
    std::vector<std::pair<QString, bool>> progress;
    // Version and layer answers are left out, which leaves four records: port open, line, set-up
    // and forwarding. Each entry holds the caption on display when its answer came, so the list
    // pairs every step with its own caption.
    window_->onRecord = [&](std::intptr_t job) {
        if (job != DVLC_DLL_VERSION && job != DVLC_LAYER1 && job != DVLC_LAYER2)
            progress.emplace_back(window_->FormStartUp->Label2->text(), window_->FormStartUp->Timer1.isActive());
    };
    Connect();
    EXPECT_EQ(progress, (std::vector<std::pair<QString, bool>>{{kCaptionEstablishing, true},
                                                               {kCaptionCheckingNetwork, true},
                                                               {kCaptionSynchronising, true},
                                                               {kCaptionCheckingForwarding, true}}));
    EXPECT_FALSE(window_->FormStartUp->Timer1.isActive());
    // Only this stretch is compared: the detected "2" must be passed on to SetupLine, and that
    // must come before the layers are asked.
    EXPECT_NE(Calls().find("DetectLine;SetupLine(2);Layer1;"), std::string::npos);
    EXPECT_TRUE(window_->State().Connected);
    EXPECT_EQ(window_->Pages().line.busType, "U-Bus");
    EXPECT_EQ(window_->Pages().line.connectionPoint, 10);
    const FormStartUp& page = *window_->FormStartUp;
    EXPECT_FALSE(page.Option1[0]->isHidden() || page.Option1[10]->isHidden());
    EXPECT_TRUE(page.Option1[1]->isHidden());
    EXPECT_TRUE(page.Lintorresult[line_page::kCellLevel]->isHidden());
}

// Outcomes that end without a connection: the message, the toolbar left and
// what "Retry" does.
TEST_F(ConnectionSequenceTest, OutcomesWithoutAConnection) {
    struct Case {
        const char* name;
        Tester tester;
        int message;
        int buttonSet;
        std::vector<int> enabled;
    };
    // Each one starts from the connecting defaults. noSetup also needs line "2", because an S bus
    // never asks for a set-up, and `nothing` loses the break reply as well, because an answered
    // break would still connect.
    Tester noOpen, refused, noLine, noSetup, forwarding, endAlone, nothing;
    noOpen.open.reset();
    refused.open = Reply(PASS_FAILED);
    noLine.line.reset();
    noSetup.line = Reply(PASS_OK, "2");
    noSetup.setup.reset();
    // Here the end record carries the active state and the entry before it passes; endAlone shows
    // that the end record is enough by itself.
    forwarding.forwarding = {Reply(PASS_OK, "14"), Reply(PASS_CALL_FORWARDING_ACTIVE, "15")};
    endAlone.forwarding = {Reply(PASS_CALL_FORWARDING_ACTIVE, "15")};
    nothing.forwarding.clear();
    nothing.breakReply.reset();
    const std::vector<int> newReviewPrint{kToolNew, kToolReview, kToolPrint};
    for (const Case& c : {Case{"no answer to the port open", noOpen, kMessageNoTesterAnswer, kButtonSetRetryCancel, newReviewPrint},
                          Case{"port refused", refused, kMessagePortRefused, kButtonSetHardwareSelect, newReviewPrint},
                          Case{"no line", noLine, kMessageNoLine, kButtonSetRetryCancel, newReviewPrint},
                          Case{"no U set-up", noSetup, kMessageNoLine, kButtonSetRetryCancel, newReviewPrint},
                          Case{"forwarding entry and end", forwarding, kMessageForwardingActive, kButtonSetRetryCancel, newReviewPrint},
                          Case{"forwarding end alone", endAlone, kMessageForwardingActive, kButtonSetRetryCancel, newReviewPrint},
                          Case{"query and break unanswered", nothing, kUntabled, kButtonSetRetryCancel, newReviewPrint}}) {
        SCOPED_TRACE(c.name);
        // All cases share one window, so the traces of the previous case are cleared first. With
        // every flag off, a button found enabled afterwards was enabled by this run. The reset
        // also drops the answers scripted in SetUp, which is why version and layers are scripted
        // again.
        reset_();
        messages_.clear();
        window_->Run().toolbarEnabled.fill(false);
        window_->Run().RunTest.enabled = false;
        ResultRecord ok = Reply(PASS_OK);
        answer_(DVLC_DLL_VERSION, DVLC_DLL_VERSION, 1, &ok);
        answer_(DVLC_LAYER1, DVLC_LAYER1, 1, &ok);
        answer_(DVLC_LAYER2, DVLC_LAYER2, 1, &ok);
        Script(c.tester);
        // Neither of the answers that RetryStartsNewAgain uses to start a New, so the sequence can
        // be called directly, without the counter.
        answer = kAnswerNo;
        connection_->ConnectHandheld();
        EXPECT_EQ(messages_, (std::vector<std::pair<int, int>>{{c.message, c.buttonSet}}));
        EXPECT_FALSE(window_->State().Connected);
        EXPECT_FALSE(window_->Run().RunTest.enabled);
        // Every button is checked, not only the listed ones: kToolAuto and kToolTrace, which a
        // connection enables, must stay off here.
        for (int b = 0; b < kToolbarButtonCount; ++b)
            EXPECT_EQ(window_->Run().toolbarEnabled[b], std::count(c.enabled.begin(), c.enabled.end(), b) == 1) << b;
        EXPECT_TRUE(window_->FormStartUp->Frame3->isHidden());
    }
    // Not "no line": the tester itself stopped answering.
    EXPECT_EQ(untabledPrompt_, kForwardingUnansweredText);
}

TEST_F(ConnectionSequenceTest, RetryStartsNewAgain) {
    // The two messages have different button sets, so the wish to retry arrives as kAnswerRetry
    // when the port open is unanswered and as kAnswerYes when the port is refused.
    for (auto [open, retry] : {std::pair{std::optional<ResultRecord>{}, int(kAnswerRetry)},
                               std::pair{std::optional<ResultRecord>{Reply(PASS_FAILED)}, int(kAnswerYes)}}) {
        reset_();
        ResultRecord ok = Reply(PASS_OK);
        answer_(DVLC_DLL_VERSION, DVLC_DLL_VERSION, 1, &ok);
        Tester t;
        t.open = open;
        Script(t);
        answer = retry;
        reconnects_ = 0;
        Connect();
        // The abort is already set when the sequence returns, while the New itself needs the event
        // loop, hence the wait on the next line.
        EXPECT_TRUE(window_->State().AbortAll);
        EXPECT_TRUE(WaitUntil([&] { return reconnects_ == 1; }));
    }
}

TEST_F(ConnectionSequenceTest, TheRefusedPortIsNamedWithItsDeviceAndTheReason) {
    // The detail is put together from parts that can be absent: without a device the brackets go,
    // and without a reason the whole detail is empty, port name included.
    const struct {
        const char* reason;
        const char* device;
        const char* detail;
    } cases[] = {
        {"Device or resource busy", "/dev/ttyUSB0", "COM4 (/dev/ttyUSB0): Device or resource busy"},
        {"supported [4] detected [3]", "", "COM4: supported [4] detected [3]"},
        {"", "", ""},  // a library that gives no reason
    };
    window_->State().ComPort = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        reset_();
        ResultRecord ok = Reply(PASS_OK);
        answer_(DVLC_DLL_VERSION, DVLC_DLL_VERSION, 1, &ok);
        Tester t;
        t.open = Reply(PASS_FAILED, c.reason);
        // The device travels in StringPath, apart from the reason in the first string. Reply
        // zeroed the record, so stopping one byte short keeps the path terminated.
        std::strncpy(t.open->StringPath, c.device, RESULT_PATH_SIZE - 1);
        Script(t);
        messages_.clear();
        Connect();
        EXPECT_EQ(Entries(), std::vector<int>{kMessagePortRefused});
        EXPECT_EQ(refusalDetail_, c.detail);
    }
}

// "No Answer" names the port and the device it stands for, also the
// on-board one that stands in where the port map has no link.
TEST_F(ConnectionSequenceTest, TheUnansweredPortIsNamedWithItsDevice) {
    testing_pty::PortMapFolder map;
    // Only port 4 is mapped, so port 5 shows the fallback: COM5 becomes /dev/ttyS4, one lower
    // because the ttyS devices count from 0.
    map.Map(4, "/dev/ttyUSB7");
    for (const auto& [port, detail] : {std::pair{4, "Port: COM4 (/dev/ttyUSB7)"},
                                       std::pair{5, "Port: COM5 (/dev/ttyS4; no link in the port map)"}}) {
        SCOPED_TRACE(detail);
        reset_();
        ResultRecord ok = Reply(PASS_OK);
        answer_(DVLC_DLL_VERSION, DVLC_DLL_VERSION, 1, &ok);
        Tester t;
        t.open.reset();
        Script(t);
        window_->State().ComPort = port;
        messages_.clear();
        // Cleared together with the messages, so each port is judged by what its own run reported.
        refusalDetail_.clear();
        Connect();
        EXPECT_EQ(Entries(), std::vector<int>{kMessageNoTesterAnswer});
        EXPECT_EQ(refusalDetail_, detail);
    }
}

TEST_F(ConnectionSequenceTest, HardwareSelectClearsTheTypeStartsRestartAndCloses) {
    {
        // The inner block destroys the settings object before the sequence runs, so the stored
        // type is written out by then and the check below sees the sequence's change to it.
        auto settings = UserSettings();
        settings.setValue("Software/HWtype", "1");
    }
    Tester t;
    t.open = Reply(PASS_FAILED);
    Script(t);
    answer = kAnswerHardwareSelect;
    Connect();
    EXPECT_EQ(UserSettings().value("Software/HWtype").toString(),
              "");
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0], QDir(program_.path()).filePath("restart") + " in " + program_.path());
    // Waited for, as the window may close only after the sequence has returned and events are
    // processed.
    EXPECT_TRUE(WaitUntil([&] { return !window_->isVisible(); }));
}

TEST_F(ConnectionSequenceTest, TheForwardingWaitEndsOnTheEndRecordNotOnAnEntry) {
    // The end record comes after the 2 s pause that follows the query,
    // within the query's 10 s: half-way between them (300 ms here).
    constexpr int kEndRecordMs = static_cast<int>((kCfiPauseMs + kCfiTimeoutMs) / 2 * kTimeScale);
    Tester t;
    // Emptied so that Script adds no end record of its own; the two records below need a wide gap,
    // and Script would put them 1 ms apart.
    t.forwarding.clear();
    Script(t);
    ResultRecord entry = Reply(PASS_OK, "14");
    ResultRecord end = Reply(PASS_OK, "15");
    answer_(DVLC_CFI, DVLC_CFI, 1, &entry);
    answer_(DVLC_CFI, DVLC_CFI, kEndRecordMs, &end);
    Connect();
    // "15" shows that the wait went on past the entry, and the absent Break that the end came in
    // time. Both records pass, so it is the entry "14" that brings the forwarding message; a lone
    // passing "15" connects.
    EXPECT_EQ(dll_.StringA(), "15");
    EXPECT_EQ(Calls().find("Break"), std::string::npos);
    EXPECT_EQ(Entries(), std::vector<int>{kMessageForwardingActive});
}

TEST_F(ConnectionSequenceTest, AnUnansweredQueryIsBrokenAndAnAnsweredBreakConnects) {
    Tester t;
    // The break reply keeps its default, which is the only difference from the `nothing` case
    // above: there the sequence ends with a message, here it connects.
    t.forwarding.clear();
    Script(t);
    Connect();
    EXPECT_NE(Calls().find("CFI(\"\");Break;"), std::string::npos);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(window_->State().Connected);
}

TEST_F(ConnectionSequenceTest, NewDuringTheLineDetectionEndsTheSequenceSilently) {
    Tester t;
    // With no line answer the sequence stays in its detection wait, which gives the New time to
    // arrive in the middle of it.
    t.line.reset();
    Script(t);
    window_->onRecord = [this](std::intptr_t job) {
        // The zero timer puts the New into the event loop, so it runs during a later wait of the
        // sequence and not inside the handling of this record. life_ as the context drops the call
        // if that object is gone.
        if (job == DVLC_OPEN_COMM_PORT) QTimer::singleShot(0, life_, &MainWindowLife::StartNewSession);
    };
    Connect();
    // A line that merely goes unanswered brings kMessageNoLine, so an empty list shows that the
    // New was told apart from a timeout.
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(window_->State().Connected);
    EXPECT_EQ(Calls().find("CFI"), std::string::npos);
    EXPECT_TRUE(WaitUntil([&] { return reconnects_ == 1; }));
}

}  // namespace
}  // namespace lintor
