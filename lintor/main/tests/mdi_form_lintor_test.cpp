/*
 * Drives a main window against a fake device link loaded as a shared library, and checks how waits
 * end, which records are handled meanwhile, when the pages are built and how the buttons follow a
 * run. A test first scripts its answers, then calls WaitForJob with a function that sends the
 * request; the fake posts the answers from its own thread and the window handles them while the
 * wait pumps events. The two sides meet in State(), whose LastJob, AbortAll, StopTest and
 * CancelConnect flags end a wait or show why it ended. An answer has to be scripted before the
 * request that sets it off.
 */
#include "lintor/main/mdi_form_lintor.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/button_caption.h"
#include "common/gui_time.h"
#include "lintor/windows/form_incomming.h"
#include "lintor/windows/line_page.h"
#include "lintor/desktop/help_pages.h"
#include "lintor/windows/form_bert.h"
#include "lintor/desktop/user_settings.h"
#include "lintor/windows/form_services.h"
#include "lintor/main/page_placeholders.h"
#include "lintor/main/toolbar_commands.h"
#include "lintor/windows/toolbar_strip.h"
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include "testing/fake_devlink/fake_devlink.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

// The record starts zeroed, and at most RESULT_TEXT_SIZE - 1 characters are copied, because
// strncpy adds no terminator to a text that fills its limit. The last byte therefore stays zero
// even for a text that is too long.
ResultRecord Record(std::int32_t pass, const char* text) {
    ResultRecord r{};
    r.PassA = pass;
    std::strncpy(r.Strings[0], text, RESULT_TEXT_SIZE - 1);
    return r;
}

// The main window over the fake device link, which answers from its own thread.
class MainWindowWait : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // This is the path that binding_ was given too. For a library that is already loaded
        // dlopen hands back the same instance, so scripting through this handle reaches the link
        // that the window talks to.
        handle_ = ::dlopen(FAKE_DEVLINK, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr);
        reset_ = reinterpret_cast<FakeDevlink_ResetFn>(::dlsym(handle_, "FakeDevlink_Reset"));
        answer_ = reinterpret_cast<FakeDevlink_AnswerFn>(::dlsym(handle_, "FakeDevlink_Answer"));
        reset_();
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->StartTestThread();
    }
    void TearDown() override {
        reset_();  // no post may race the window's end
        // The window goes before the handle is closed and while dll_, which it was given by
        // reference, still exists.
        window_.reset();
        ::dlclose(handle_);
    }
    LintorState& State() { return window_->State(); }

    void* handle_ = nullptr;
    FakeDevlink_ResetFn reset_ = nullptr;
    FakeDevlink_AnswerFn answer_ = nullptr;
    // Members are built in the order they are declared and destroyed in reverse. The binding has
    // to come before dll_, which is constructed from it, and both before the window that uses
    // them.
    DevLinkBinding binding_{FAKE_DEVLINK};
    Test_Dll dll_{binding_};
    std::unique_ptr<MdiFormLintor> window_;
};

TEST_F(MainWindowWait, AnAnswerAfter50MsEndsTheWaitWithTheRecord) {
    ResultRecord r = Record(PASS_OK, "40.2");
    // The arguments are the request that sets the answer off, the job id it is posted under, the
    // delay in milliseconds and the record. The first two differ where a test wants a message that
    // nobody asked for.
    answer_(DVLC_LAYER1, DVLC_LAYER1, 50, &r);
    QElapsedTimer clock;
    clock.start();
    WaitEnd end = window_->WaitForJob({DVLC_LAYER1}, [&] { dll_.Dll().Layer1(); });
    EXPECT_EQ(end, WaitEnd::Answered);
    // The bound is 45 for an answer after 50 ms, which leaves some room for coarse timing and
    // still shows that the wait did not return early.
    EXPECT_GE(clock.elapsed(), 45);
    EXPECT_EQ(State().LastJob, DVLC_LAYER1);
    EXPECT_EQ(dll_.PassA, PASS_OK);
    EXPECT_EQ(dll_.Strings[0], "40.2");
}

TEST_F(MainWindowWait, OtherAnswersAreHandledWhileWaiting) {
    ResultRecord version = Record(PASS_OK, "version");
    ResultRecord config = Record(PASS_OK, "config");
    // Sent off by the same request but posted as an incoming call, so it arrives at 5 ms, inside
    // the wait, and must not end it. The answer with the awaited job id follows at 40 ms.
    answer_(DVLC_SET_CONFIGURATION, DVLC_INCOMMING_CALL, 5, &version);  // unasked, first
    answer_(DVLC_SET_CONFIGURATION, DVLC_SET_CONFIGURATION, 40, &config);
    int records = 0;
    window_->onRecord = [&](std::intptr_t) { ++records; };
    EXPECT_EQ(window_->WaitForJob({DVLC_SET_CONFIGURATION, false, kCfiTimeoutMs},
                                  [&] { dll_.Dll().SetConfiguration("S", 0, "1", "2", "3"); }),
              WaitEnd::Answered);
    // Both records went through the window's handler, and the texts in dll_ are those of the later
    // one.
    EXPECT_EQ(records, 2);
    EXPECT_EQ(dll_.Strings[0], "config");
    // An answer that beats the time limit has to stop the timer as well, or the old limit could
    // run out during a later wait.
    EXPECT_FALSE(window_->TimeoutTimer.isActive());
}

// No answer is scripted here, so the 30 ms limit is what ends the wait. LastJob stays 0, which
// lets a caller tell a timeout from an answer.
TEST_F(MainWindowWait, ATimeLimitSetsWaitTimedOut) {
    WaitEnd end = window_->WaitForJob({DVLC_OPEN_COMM_PORT, false, 30}, [&] { dll_.Dll().RequestOpenCommport(3); });
    EXPECT_EQ(end, WaitEnd::TimedOut);
    EXPECT_TRUE(State().WaitTimedOut);
    EXPECT_EQ(State().LastJob, 0);
    EXPECT_FALSE(window_->TimeoutTimer.isActive());
}

TEST_F(MainWindowWait, AbortAllSetByANestedEventEndsTheWait) {
    // The timer fires inside the wait's own event loop, the way a click on a button would.
    QTimer::singleShot(20, [&] { State().AbortAll = true; });  // as New does
    WaitEnd end = window_->WaitForJob({DVLC_LAYER2}, [&] { dll_.Dll().Layer2(); });
    EXPECT_EQ(end, WaitEnd::Aborted);
    // Meanwhile every message is ignored and its record stays queued.
    ResultRecord r = Record(PASS_OK, "late");
    // Break serves here just as a trigger: it makes the fake post a layer 2 message at once, while
    // AbortAll is still set from above.
    answer_(DVLC_BREAK, DVLC_LAYER2, 0, &r);
    dll_.Dll().Break();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(State().LastJob, 0);
    // The test takes the record off the queue itself. That this succeeds shows that the window
    // passed over the message without reading its record.
    EXPECT_TRUE(dll_.ReadResultRecord());
    EXPECT_EQ(dll_.Strings[0], "late");
}

TEST_F(MainWindowWait, CancelConnectAndStopTestEndOnlyTheirWaits) {
    QTimer::singleShot(10, [&] { State().CancelConnect = true; });
    // The request's fields after the job id are: end on a detected line, the limit in milliseconds
    // (0 for none), end on CancelConnect, and end on StopTest. This wait has the fourth field set,
    // so CancelConnect ends it as Cancelled.
    EXPECT_EQ(window_->WaitForJob({DVLC_DETECTED_LINE, true, kDetectLineTimeoutMs, true},
                                  [&] { dll_.Dll().DetectLine(); }),
              WaitEnd::Cancelled);
    QTimer::singleShot(10, [&] { State().StopTest = true; });
    QTimer::singleShot(40, [&] { State().AbortAll = true; });  // a wait that ignores StopTest
    // CancelConnect is still set from the first wait and StopTest follows at 10 ms, yet neither
    // ends this wait, which asked for neither. It runs on until AbortAll at 40 ms.
    EXPECT_EQ(window_->WaitForJob({DVLC_LAYER1}, [&] { dll_.Dll().Layer1(); }), WaitEnd::Aborted);
    // Left set, AbortAll would end the next wait as Aborted. StopTest stays set on purpose: it is
    // the one thing that can end the last wait, which sends no request and has no limit.
    State().AbortAll = false;
    EXPECT_EQ(window_->WaitForJob({DVLC_BERT, false, 0, false, true}, [] {}), WaitEnd::Stopped);
}

TEST_F(MainWindowWait, LineDetectionEndsOnJob17WithoutTouchingLastJob) {
    ResultRecord r = Record(PASS_OK, "1");
    answer_(DVLC_DETECTED_LINE, DVLC_DETECTED_LINE, 10, &r);
    // Cleared first, so that a true value afterwards can come only from this answer.
    State().LineDetected = false;
    // Job id 0 names no answer to wait for; the wait ends through the LineDetected flag instead.
    // That is why LastJob is still 0 afterwards.
    EXPECT_EQ(window_->WaitForJob({0, true, kDetectLineTimeoutMs, true}, [&] { dll_.Dll().DetectLine(); }),
              WaitEnd::Answered);
    EXPECT_TRUE(State().LineDetected);
    EXPECT_EQ(State().LastJob, 0);
}

TEST_F(MainWindowWait, AStaleLastJobEndsTheVersionWaitAtOnce) {
    ResultRecord version = Record(PASS_OK, "version 4");
    ResultRecord open = Record(PASS_OK, "COM3");
    answer_(DVLC_DLL_VERSION, DVLC_DLL_VERSION, 20, &version);
    answer_(DVLC_OPEN_COMM_PORT, DVLC_OPEN_COMM_PORT, 60, &open);
    State().LastJob = DVLC_DLL_VERSION;  // left from an earlier attempt
    WaitRequest versionWait{DVLC_DLL_VERSION};
    // A wait normally clears LastJob before it sends its request. Without the clearing, the old
    // value already matches the awaited job and the wait is over before the answer due at 20 ms
    // arrives.
    versionWait.clearLastJob = false;
    EXPECT_EQ(window_->WaitForJob(versionWait, [&] { dll_.Dll().RequestDLLVersion(); }), WaitEnd::Answered);
    EXPECT_EQ(dll_.Strings[0], "");  // the version answer has not come yet
    // It is handled during the next wait, which then ends on its own answer.
    std::vector<std::intptr_t> seen;
    window_->onRecord = [&](std::intptr_t job) { seen.push_back(job); };
    WaitRequest openWait{DVLC_OPEN_COMM_PORT, false, kOpenCommportTimeoutMs, true};
    openWait.clearLastJob = false;
    EXPECT_EQ(window_->WaitForJob(openWait, [&] { dll_.Dll().RequestOpenCommport(3); }), WaitEnd::Answered);
    // The late version answer, at about 20 ms, is handled inside the second wait but does not
    // match its job. The wait goes on to the port answer at 60 ms, so the records come in this
    // order.
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{DVLC_DLL_VERSION, DVLC_OPEN_COMM_PORT}));
    EXPECT_EQ(dll_.Strings[0], "COM3");
}

TEST_F(MainWindowWait, DelayEndsOnItsTimeOrStopTest) {
    QElapsedTimer clock;
    clock.start();
    window_->delay(30);
    EXPECT_GE(clock.elapsed(), 25);
    // StopTest cuts a pause short as well. The pause asked for below is 30 s, so returning in
    // under 5 s proves that the flag ended it and not the time.
    QTimer::singleShot(10, [&] { State().StopTest = true; });
    clock.restart();
    window_->delay(kSetupLineTimeoutMs);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(window_->TimeoutTimer.isActive());
}

// A wait that would never end without its answer gives up after this, so a
// broken wait fails its test instead of hanging it.
constexpr int kGiveUpMs = 3000;

TEST_F(MainWindowWait, AnAnswerAndAnIncomingCallInOnePumpEndTheWait) {
    ResultRecord answer = Record(PASS_OK, "40.2");
    ResultRecord call = Record(PASS_OK, "1");
    answer_(DVLC_LAYER1, DVLC_LAYER1, 0, &answer);
    answer_(DVLC_LAYER1, DVLC_INCOMMING_CALL, 0, &call);
    // The window is the timer's context object, so Qt drops the call once the window is gone. A
    // test that ends sooner leaves no late write to a state that no longer exists.
    QTimer::singleShot(kGiveUpMs, window_.get(), [&] { State().AbortAll = true; });
    // The fake posts from its own thread: holding this thread until both are
    // posted puts them into one pump, whichever way the threads are scheduled.
    auto requestAndLetBothArrive = [&] {
        dll_.Dll().Layer1();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    EXPECT_EQ(window_->WaitForJob({DVLC_LAYER1}, requestAndLetBothArrive), WaitEnd::Answered);
    // The call handled in the same pump must not replace the job id in LastJob. The wait looks at
    // it after the pump, and would miss its answer if the call had overwritten it.
    EXPECT_EQ(State().LastJob, DVLC_LAYER1);
    ASSERT_NE(window_->IncomingForms[0], nullptr);
    EXPECT_TRUE(window_->IncomingForms[0]->isVisible());
}

TEST_F(MainWindowWait, ElevenCallsReuseWindow1WhileTheWaitGoesOn) {
    std::vector<ResultRecord> calls;
    for (int n = 1; n <= 11; ++n) {
        ResultRecord r = Record(PASS_OK, "1");
        std::snprintf(r.Strings[1], RESULT_TEXT_SIZE, "caller %d", n);
        calls.push_back(r);
    }
    // The calls arrive every 5 ms from 5 to 55 ms, well before the answer at 100 ms. The addresses
    // are taken only now that the vector is complete, since a push_back can move the records.
    for (int n = 0; n < 11; ++n) answer_(DVLC_LAYER2, DVLC_INCOMMING_CALL, 5 + 5 * n, &calls[n]);
    ResultRecord answer = Record(PASS_OK, "P-MP TEI 64");
    answer_(DVLC_LAYER2, DVLC_LAYER2, 100, &answer);
    QTimer::singleShot(kGiveUpMs, window_.get(), [&] { State().AbortAll = true; });
    EXPECT_EQ(window_->WaitForJob({DVLC_LAYER2}, [&] { dll_.Dll().Layer2(); }), WaitEnd::Answered);
    // The text "P-MP TEI 64" is split on its way to the page: the protocol field gets the part
    // before the TEI.
    EXPECT_EQ(window_->Pages().line.layer2Protocol, "P-MP");
    auto caller = [&](int window) { return window_->IncomingForms[window - 1]->Calling->text(); };
    // The eleventh call goes round to window 1 and replaces "caller 1" there, while the windows
    // from 2 on keep the caller they were first given.
    EXPECT_EQ(caller(1), "caller 11");
    for (int w = 2; w <= kIncomingWindowCount; ++w) EXPECT_EQ(caller(w), QString("caller %1").arg(w));
    for (auto& form : window_->IncomingForms) EXPECT_TRUE(form->isVisible());
    window_->IncomingForms[0]->command1->click();
    EXPECT_FALSE(window_->IncomingForms[0]->isVisible());
}

TEST_F(MainWindowWait, TheInvalidBoxShowsOnlyForAQueuedRecord) {
    // Posts a message straight away, with no request to set it off, unlike answer_.
    auto* post = reinterpret_cast<FakeDevlink_PostFn>(::dlsym(handle_, "FakeDevlink_Post"));
    QString prompt;
    ::lintor::testing::OnNextModal([&](QWidget* box) {
        prompt = box->findChild<QLabel*>("prompt")->text();
        // The box is modal, so it has to be answered from here; the code that opened it does not
        // go on before it closes.
        box->findChild<QPushButton*>("command1_0")->click();
    });
    ResultRecord r = Record(PASS_OK, "");
    post(kLastJobId + 1, &r);
    post(24, nullptr);  // no record: nothing is shown
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(prompt, QString("recieved invalid message %1").arg(kLastJobId + 1));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowWait, ALostLinkEndsTheWaitingRunWithItsBox) {
    // Both flags are set by hand, so that the checks at the end can see the lost link clear them.
    State().Connected = State().SerialLinkOpen = true;
    ResultRecord lost = Record(PASS_FAILED, "");
    // A failed port record that arrives during a wait for something else means that the link is
    // gone. During the wait for the port itself the same record is a refusal, as a later test
    // checks.
    answer_(DVLC_LAYER1, DVLC_OPEN_COMM_PORT, 20, &lost);
    QString title;
    ::lintor::testing::OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        box->findChild<QPushButton*>("command1_0")->click();
    });
    QTimer::singleShot(kGiveUpMs, window_.get(), [&] { State().AbortAll = true; });
    EXPECT_EQ(window_->WaitForJob({DVLC_LAYER1}, [&] { dll_.Dll().Layer1(); }), WaitEnd::Aborted);
    EXPECT_EQ(title, kLinkLostTitle);
    EXPECT_FALSE(State().Connected);
    EXPECT_FALSE(State().SerialLinkOpen);
}

TEST_F(MainWindowWait, ALostLinkLeavesRunTestDisabledAndNewEnabled) {
    State().Connected = true;
    window_->Run().LoadPage(kLinePage);
    EXPECT_TRUE(window_->runStrip.RunTest->isEnabled());
    ResultRecord lost = Record(PASS_FAILED, "");
    answer_(DVLC_LAYER1, DVLC_OPEN_COMM_PORT, 10, &lost);
    ::lintor::testing::OnNextModal([](QWidget* box) { box->findChild<QPushButton*>("command1_0")->click(); });
    QTimer::singleShot(kGiveUpMs, window_.get(), [&] { State().AbortAll = true; });
    window_->WaitForJob({DVLC_LAYER1}, [&] { dll_.Dll().Layer1(); });
    // Running a test needs the link, so that button goes off, while New stays on as the way to
    // connect again.
    EXPECT_FALSE(window_->runStrip.RunTest->isEnabled());
    EXPECT_TRUE(window_->Run().toolbarEnabled[kToolNew]);
    EXPECT_FALSE(window_->Run().TestRunning);
}

TEST_F(MainWindowWait, AnAbortOnPage3WithABitErrorTestSendsBreakAndWaitsForJob4) {
    State().Connected = true;
    window_->Pages().line.b1Number = "0891";
    window_->Pages().line.b2Number = "0892";
    RunControl& run = window_->Run();
    run.LoadPage(kBertPage);
    ResultRecord broken = Record(PASS_OK, "break");
    answer_(DVLC_BREAK, DVLC_BREAK, 30, &broken);
    WaitEnd bertWait = WaitEnd::Aborted;
    bool breakEnded = false;
    run.hooks.runBertTest = [&] {
        run.BertInProgress = true;
        // The sequence is nested. The first click starts the run, whose wait pumps events; after
        // 10 ms this second click on the same button aborts it, sends Break and waits for the
        // break answer, due 30 ms later. Only when that click has returned does the outer wait
        // end.
        QTimer::singleShot(10, [&] {
            window_->runStrip.RunTest->click();  // the abort, nested in the run's wait
            // Read straight after the click returns, so it shows that the abort waited for the
            // break answer instead of just sending the request.
            breakEnded = State().LastJob == DVLC_BREAK;
        });
        bertWait = window_->WaitForJob({DVLC_BERT, false, 0, false, true},
                                       [&] { dll_.Dll().BERT(1, 0, "00:01", 2, "", "0892"); });
        run.FinishTestButtons();
    };
    QTimer::singleShot(kGiveUpMs, window_.get(), [&] { State().AbortAll = true; });
    window_->runStrip.RunTest->click();
    // The run's wait ends through StopTest and not through AbortAll, which would have made this
    // Aborted and is also what the give-up timer would cause.
    EXPECT_EQ(bertWait, WaitEnd::Stopped);
    EXPECT_TRUE(breakEnded);
    char calls[256];
    reinterpret_cast<FakeDevlink_CallsFn>(::dlsym(handle_, "FakeDevlink_Calls"))(calls, sizeof calls);
    EXPECT_NE(std::string(calls).find("Break"), std::string::npos) << calls;
    EXPECT_FALSE(State().AbortAll);
    EXPECT_TRUE(window_->runStrip.RunTest->isEnabled());
    EXPECT_EQ(CaptionOf(window_->runStrip.RunTest), kRunTestDesignCaption);
}

// Start-up paints the line page first; the wiring tabs' pictures, the
// services and bit error pages and the incoming-call windows follow in slices
// of the event loop, or at once when something wants them earlier.
TEST_F(MainWindowWait, TheServicesAndBitErrorPagesAreBuiltAfterTheFirstShow) {
    EXPECT_FALSE(window_->FormStartUp->WiringPicturesLoaded());
    EXPECT_EQ(window_->FormServices.Built(), nullptr);
    EXPECT_EQ(window_->FormBert.Built(), nullptr);
    EXPECT_EQ(window_->IncomingForms[0], nullptr);
    window_->show();
    QElapsedTimer clock;
    clock.start();
    // The last incoming-call window is built at the very end, so once it exists the earlier parts
    // must be there too.
    while (window_->IncomingForms.back() == nullptr && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_NE(window_->FormServices.Built(), nullptr);
    ASSERT_NE(window_->FormBert.Built(), nullptr);
    EXPECT_NE(window_->IncomingForms.back(), nullptr);
    EXPECT_TRUE(window_->FormStartUp->WiringPicturesLoaded());
    EXPECT_EQ(window_->PageHost->indexOf(window_->FormServices.Built()), kServicesPage);
    EXPECT_EQ(window_->PageHost->indexOf(window_->FormBert.Built()), kBertPage);
    // The late pages take over places that the page host already had. Adding them as further pages
    // would raise the count and shift the page numbers used as indexes.
    EXPECT_EQ(window_->PageHost->count(), kLastPage + 1);
    EXPECT_EQ(window_->PageHost->currentWidget(), window_->FormStartUp);
}

// Work queued for after the first paint runs before the parts, each step in
// a pass of the event loop of its own, and a step queued once the parts are
// built still runs.
TEST_F(MainWindowWait, StepsAfterTheFirstPaintRunOneASlice) {
    int passes = 0;
    QTimer passCounter;  // a zero timer fires once a pass
    QObject::connect(&passCounter, &QTimer::timeout, [&passes] { ++passes; });
    passCounter.start(0);
    struct Ran {
        int pass;
        bool picturesLoaded;
    };
    std::vector<Ran> ran;
    // Notes the pass in which the step ran and whether the first of the late parts, the wiring
    // pictures, was already there.
    auto step = [&] { ran.push_back({passes, window_->FormStartUp->WiringPicturesLoaded()}); };
    window_->RunInOwnSlice(step);
    window_->RunInOwnSlice(step);
    window_->show();
    auto waitFor = [&](std::size_t steps) {
        QElapsedTimer clock;
        clock.start();
        // Waiting for the last window as well makes sure that the third step is queued when the
        // parts are finished, and so has to start the slices again by itself.
        while ((ran.size() < steps || window_->IncomingForms.back() == nullptr) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    waitFor(2);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_NE(ran[0].pass, ran[1].pass);
    EXPECT_FALSE(ran[0].picturesLoaded);
    EXPECT_FALSE(ran[1].picturesLoaded);
    window_->RunInOwnSlice(step);
    waitFor(3);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(MainWindowWait, AWiringTabChosenBeforeItsPicturesAreLoadedLoadsThem) {
    ASSERT_FALSE(window_->FormStartUp->WiringPicturesLoaded());
    window_->FormStartUp->SSTab1->setCurrentIndex(1);
    // No event loop runs between the tab change and this check, so the pictures were loaded by the
    // change itself and not by a slice.
    EXPECT_TRUE(window_->FormStartUp->WiringPicturesLoaded());
}

TEST_F(MainWindowWait, APageWantedBeforeItIsBuiltIsBuiltThen) {
    window_->Run().LoadPage(kServicesPage);
    ASSERT_NE(window_->FormServices.Built(), nullptr);
    EXPECT_EQ(window_->PageHost->currentWidget(), window_->FormServices.Built());
    EXPECT_EQ(window_->PageHost->indexOf(window_->FormServices.Built()), kServicesPage);
    // Asking for one page builds that page alone and does not pull in the rest.
    EXPECT_EQ(window_->IncomingForms[0], nullptr);
    // The first key the user presses finds everything built.
    window_->show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // sendEvent delivers the key directly, without a pass of the event loop, so it is the key
    // press and not a slice that builds the windows.
    QCoreApplication::sendEvent(window_->FormStartUp, &key);
    EXPECT_NE(window_->IncomingForms[0], nullptr);
}

// The window's start sets the bit error page's choices in the model; the page,
// built later, shows whatever the model holds by then and changes none of it.
TEST_F(MainWindowWait, TheBitErrorChoicesSetBeforeTheLateBuildSurviveIt) {
    // A reference into the model, so the comparison below sees what building the page did to it;
    // `before` is a copy for that reason.
    report::BertPage& m = window_->Pages().bert;
    EXPECT_EQ(m.combos[kBertChannelCombo].selected, kBertComboResets[kBertChannelCombo]);
    EXPECT_EQ(m.destination, "B2 = ");
    m.combos[kBertTimeCombo].selected = kBertUserTimeChoice;
    m.combos[kBertChannelCombo].selected = 1;
    m.combos[kBertPatternCombo].selected = 0;
    m.userTimeSlider = 90;
    m.userTime = "01:30";
    m.userPattern = "0101";
    m.destination = "User = 0301234";
    const report::BertPage before = m;
    ASSERT_EQ(window_->FormBert.Built(), nullptr);
    // Turning the holder into a pointer is what builds the page. Built() merely reports, and gives
    // null until then.
    FormBert* page = window_->FormBert;
    EXPECT_EQ(m, before);
    EXPECT_EQ(page->BertCombo[kBertTimeCombo]->currentIndex(), kBertUserTimeChoice);
    EXPECT_EQ(page->BertCombo[kBertChannelCombo]->currentIndex(), 1);
    // The slider counts minutes: 90 stands for 01:30.
    EXPECT_EQ(page->VScroll1->value(), 90);
    EXPECT_EQ(page->UserT->text(), "01:30");
    EXPECT_EQ(page->usrpattern->text(), "0101");
    EXPECT_EQ(page->Text1->text(), "User = 0301234");
    EXPECT_EQ(page->List1->count(), 3);
}

TEST_F(MainWindowWait, TheStartTakesTheStoredBitErrorChoicesWithoutBuildingThePage) {
    {
        auto settings = UserSettings();
        const QString section = QString(kParametersSection) + "/";
        // One past the largest value, to show that a stored time is limited when it is read: the
        // slider stops at its maximum, and the text reads 23:59.
        settings.setValue(section + kBertUserTimeKey, report::kUserTimeMax + 1);
        // Twenty digits are stored and the first sixteen are kept, so the four trailing ones are
        // cut off.
        settings.setValue(section + kBertUserPatternKey, "01010101010101011111");
    }
    // A second window is needed, because the fixture's window was made before these settings were
    // stored.
    MdiFormLintor window(dll_);
    EXPECT_EQ(window.FormBert.Built(), nullptr);
    const report::BertPage& m = window.Pages().bert;
    EXPECT_EQ(m.userTimeSlider, report::kUserTimeMax);
    EXPECT_EQ(m.userTime, "23:59");
    EXPECT_EQ(m.userPattern, "0101010101010101");
    EXPECT_EQ(window.FormBert->VScroll1->value(), report::kUserTimeMax);
    // The store outlives the test, so the out-of-range choices are removed before another window
    // can read them.
    UserSettings().clear();
}

TEST_F(MainWindowWait, NextAndPreviousMoveBetweenThePages) {
    window_->Pages().line.b1Number = "0891";
    window_->Pages().line.b2Number = "0892";
    QStandardPaths::setTestModeEnabled(true);  // the history goes to a test folder
    EXPECT_EQ(window_->PageHost->currentWidget(), window_->FormStartUp);
    // The window is not shown in this test, so isVisible would be false for every child.
    // isVisibleTo asks whether the button would show if the window did.
    EXPECT_FALSE(window_->runStrip.PreviousButton->isVisibleTo(window_.get()));
    window_->runStrip.NextButton->click();
    EXPECT_EQ(window_->PageHost->currentWidget(), window_->FormServices);
    EXPECT_FALSE(window_->statusStrip.Frame2[kCalledFrame]->isVisibleTo(window_.get()));
    window_->runStrip.NextButton->click();
    EXPECT_EQ(window_->PageHost->currentWidget(), static_cast<QWidget*>(window_->FormBert));
    EXPECT_FALSE(window_->runStrip.NextButton->isVisibleTo(window_.get()));  // nothing to save
    window_->runStrip.PreviousButton->click();
    window_->runStrip.PreviousButton->click();
    EXPECT_EQ(window_->PageHost->currentWidget(), window_->FormStartUp);
}

TEST_F(MainWindowWait, ToolbarFollowsTheRunAndTheStatusStripOffersHelp) {
    EXPECT_EQ(CaptionOf(window_->toolbar.BtnEnh1[kToolReview]), "Review Test");
    // The array has a gap at index 3, so code that goes through the buttons has to allow for null.
    EXPECT_EQ(window_->toolbar.BtnEnh1[3], nullptr);
    EXPECT_FALSE(window_->MnuAuto->isVisible());
    State().Connected = true;
    window_->Pages().line.b1Number = "0891";
    window_->Pages().line.b2Number = "0892";
    RunControl& run = window_->Run();
    run.LoadPage(kLinePage);
    bool reviewDuringRun = true, newDuringRun = false;
    // Runs in place of the line test and looks at the buttons mid-run: Review is off, while New
    // stays available to end the run. FinishTestButtons then ends the run as a test would.
    run.hooks.runLineTest = [&] {
        reviewDuringRun = window_->toolbar.BtnEnh1[kToolReview]->isEnabled();
        newDuringRun = window_->toolbar.BtnEnh1[kToolNew]->isEnabled();
        run.FinishTestButtons();
    };
    QStandardPaths::setTestModeEnabled(true);
    window_->runStrip.RunTest->click();
    EXPECT_FALSE(reviewDuringRun);
    EXPECT_TRUE(newDuringRun);
    EXPECT_TRUE(window_->toolbar.BtnEnh1[kToolReview]->isEnabled());
    EXPECT_FALSE(window_->toolbar.BtnEnh1[kToolAnalyser]->isEnabled());

    std::vector<int> refs;
    window_->openHelpRef = [&](int n) { refs.push_back(n); };
    QGroupBox* called = window_->statusStrip.Frame2[kCalledFrame];
    // The point is 2 pixels below the frame's top edge, on its caption. The pointer is moved there
    // first and the button released after, as with a real click.
    QMouseEvent onCaption(QEvent::MouseMove, QPointF(5, 2), called->mapToGlobal(QPointF(5, 2)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(called, &onCaption);
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 2), called->mapToGlobal(QPointF(5, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(called, &click);
    window_->toolbar.BtnEnh2->click();
    EXPECT_EQ(refs, (std::vector<int>{304, kHelpMain}));
    EXPECT_TRUE(called->toolTip().endsWith(" {Click for more Assistance}"));
}

TEST_F(MainWindowWait, AutoTestButtonWantsBothNumbers) {
    State().Connected = true;
    window_->Run().LoadPage(kLinePage);
    window_->Pages().line.b1Number = "0891";
    // A blank is not a number: with b2Number holding just a space, the button brings up a message
    // box instead of the dialog.
    window_->Pages().line.b2Number = " ";
    QString shown;
    ::lintor::testing::OnNextModal([&](QWidget* box) {
        shown = box->objectName();
        box->findChild<QPushButton*>("command1_0")->click();
    });
    window_->toolbar.BtnEnh1[kToolAuto]->click();
    EXPECT_EQ(shown, "frmmsgbox");
    // With both numbers the automatic test dialog opens; closed, it starts nothing.
    window_->Pages().line.b2Number = "0892";
    ::lintor::testing::OnNextModal([&](QWidget* dialog) {
        shown = dialog->objectName();
        static_cast<QDialog*>(dialog)->reject();
    });
    window_->toolbar.BtnEnh1[kToolAuto]->click();
    EXPECT_EQ(shown, "FormAuto");
    EXPECT_FALSE(window_->Run().AutoTest);
    EXPECT_FALSE(window_->Run().TestRunning);
}

TEST_F(MainWindowWait, AFailedOpenInTheConnectionSequencesPortWaitIsARefusal) {
    ResultRecord refused = Record(PASS_FAILED, "");
    answer_(DVLC_OPEN_COMM_PORT, DVLC_OPEN_COMM_PORT, 10, &refused);
    WaitRequest open{DVLC_OPEN_COMM_PORT, false, kOpenCommportTimeoutMs, true};
    // The answer does arrive, at 10 ms, but a refusal ends the wait with the same result as a
    // timeout. A caller tells the two apart by LastJob, which holds kLastJobPortRefused here and 0
    // after a real timeout.
    EXPECT_EQ(window_->WaitForJob(open, [&] { dll_.Dll().RequestOpenCommport(3); }), WaitEnd::TimedOut);
    EXPECT_EQ(State().LastJob, kLastJobPortRefused);
    EXPECT_FALSE(State().AbortAll);
    EXPECT_FALSE(State().PortOpenWaiting);
}

TEST_F(MainWindowWait, AnUntimedWaitNestedInATimedOneLeavesTheOuterLimitRunning) {
    GuiTime::SetScale(0.1);  // the outer 10 s become 1 s: the inner answer comes long before, even under a sanitizer
    ResultRecord layer1 = Record(PASS_OK, "l1");
    answer_(DVLC_LAYER1, DVLC_LAYER1, 5, &layer1);
    WaitEnd inner = WaitEnd::Aborted;
    bool outerTimerRanOn = false;
    // A zero timer fires as soon as the outer wait pumps events, which puts the second wait inside
    // the first.
    QTimer::singleShot(0, [&] {
        inner = window_->WaitForJob({DVLC_LAYER1}, [&] { dll_.Dll().Layer1(); });
        outerTimerRanOn = window_->TimeoutTimer.isActive();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(window_->WaitForJob({DVLC_CFI, false, kCfiTimeoutMs}, [&] { dll_.Dll().CFI(""); }), WaitEnd::TimedOut);
    EXPECT_EQ(inner, WaitEnd::Answered);
    // Both waits share one TimeoutTimer. If the inner wait stopped it on its way out, the outer
    // one, which gets no answer, would have nothing left to end it.
    EXPECT_TRUE(outerTimerRanOn);
    EXPECT_LT(clock.elapsed(), 5000);
    // The scale belongs to the whole process and SetUp does not set it, so it has to be put back
    // for the tests that follow.
    GuiTime::SetScale(1);
}

TEST_F(MainWindowWait, DelayScalesItsTimeAndEndsOnAbortAllWithTheTimerStopped) {
    GuiTime::SetScale(0.001);
    QElapsedTimer clock;
    clock.start();
    window_->delay(kSetupLineTimeoutMs);  // 30 s asked, 30 ms real
    EXPECT_GE(clock.elapsed(), 25);
    EXPECT_LT(clock.elapsed(), 5000);
    // A pause that runs its full time sets the same flag as a wait that reaches its limit.
    EXPECT_TRUE(State().WaitTimedOut);
    GuiTime::SetScale(1);

    QTimer::singleShot(10, [&] { State().AbortAll = true; });  // New during a pause
    clock.restart();
    window_->delay(kSetupLineTimeoutMs);
    EXPECT_LT(clock.elapsed(), 5000);
    // The flag was still set from the first pause, so the second one must have cleared it when it
    // began.
    EXPECT_FALSE(State().WaitTimedOut);
    EXPECT_FALSE(window_->TimeoutTimer.isActive());

    State().WaitTimedOut = true;
    window_->delay(0);  // no pause at all: nothing is touched
    EXPECT_TRUE(State().WaitTimedOut);
}

// A lost link while idle leaves nothing behind: the trace is off and the
// next request is answered; one during a wait ends it, and once it has
// returned the program listens again.
TEST_F(MainWindowWait, AfterALostLinkTheNextRequestStartsClean) {
    GuiTime::SetScale(0.01);
    auto post = reinterpret_cast<FakeDevlink_PostFn>(::dlsym(handle_, "FakeDevlink_Post"));
    ResultRecord failed = Record(PASS_FAILED, "");
    ToolbarCommands& commands = *window_->toolbarCommands;
    // Tracing is faked by setting the flag and the button's caption together. The lost link has to
    // put back both, or the button would offer to switch off a trace that is no longer running.
    commands.Tracing = true;
    window_->toolbar.BtnEnh1[kToolTrace]->setText(kTraceOffCaption);
    QString title;
    ::lintor::testing::AnswerNextMessageBox(&title);
    post(DVLC_OPEN_COMM_PORT, &failed);
    QElapsedTimer clock;
    clock.start();
    while (title.isEmpty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(title, kLinkLostTitle);
    // With no wait to end, AbortAll must not stay behind, since it would abort the next request at
    // once.
    EXPECT_FALSE(State().AbortAll);
    EXPECT_FALSE(commands.Tracing);
    EXPECT_EQ(CaptionOf(window_->toolbar.BtnEnh1[kToolTrace]), kTraceOnCaption);
    ResultRecord layer1 = Record(PASS_OK, "l1");
    answer_(DVLC_LAYER1, DVLC_LAYER1, 1, &layer1);
    EXPECT_EQ(window_->WaitForJob({DVLC_LAYER1}, [&] { dll_.Dll().Layer1(); }), WaitEnd::Answered);

    title.clear();
    ::lintor::testing::AnswerNextMessageBox(&title);
    // Posted from inside the wait's event loop, so this time the link is lost while a wait is
    // running.
    QTimer::singleShot(0, [&] { post(DVLC_OPEN_COMM_PORT, &failed); });
    EXPECT_EQ(window_->WaitForJob({DVLC_LAYER2}, [] {}), WaitEnd::Aborted);
    EXPECT_EQ(title, kLinkLostTitle);
    // AbortAll can still be set when the wait returns, so that the code around it sees the abort
    // too. It is cleared from the event loop, which therefore has to run before the check.
    clock.restart();
    while (State().AbortAll && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(State().AbortAll);
    GuiTime::SetScale(1);
}

}  // namespace
}  // namespace lintor
