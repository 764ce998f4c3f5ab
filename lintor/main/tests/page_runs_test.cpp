/*
 * Runs the services, bit error and line tests of a real main window against a fake device link,
 * and checks the widgets of the two pages behind the first two. A test queues result records with
 * `answer_`, starts a run through `PageRunner()`, and then reads the outcome from the page model,
 * the run state and the text log that `Calls()` returns. That log keeps the order and arguments of
 * the device calls, so one string comparison covers both. The runs return only when they are over,
 * which is why the checks follow directly. Answers have to be queued before a run starts and after
 * the reset in `SetUp`.
 */
#include "lintor/main/page_runs.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "common/gui_time.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/desktop/user_settings.h"
#include "testing/fake_devlink/fake_devlink.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

// Services are addressed by one running row number: bearer services first, then teleservices, then
// supplementary ones. Row `kSup + 4` is therefore `supplementary[4]`.
constexpr int kSup = kBearerServiceCount + kTeleserviceCount;

// Fills the four verdicts separately but gives all four the same error code, so a test that cares
// about a code has to overwrite it afterwards, as `AnswerCalls` does.
ResultRecord Reply(std::int32_t a, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0) {
    ResultRecord r{};
    r.PassA = a;
    r.PassB = b;
    r.PassC = c;
    r.PassD = d;
    r.ErrorCodeA = r.ErrorCodeB = r.ErrorCodeC = r.ErrorCodeD = 0x101;
    return r;
}

// Carries the error count in text 0 and the time in text 1. The record starts zeroed and each copy
// stops one short of the text size, so both texts stay terminated even when cut.
ResultRecord BertReport(std::int32_t pass, std::int32_t code, const char* errors, const char* time) {
    ResultRecord r{};
    r.PassA = pass;
    r.ErrorCodeA = code;
    std::strncpy(r.Strings[0], errors, RESULT_TEXT_SIZE - 1);
    std::strncpy(r.Strings[1], time, RESULT_TEXT_SIZE - 1);
    return r;
}

// The two page runs in the main window over the fake device link, which
// answers from its own thread.
class PageRunsThroughTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // Each test has settings of its own: tests run side by side.
        ASSERT_TRUE(settingsDir_.isValid());
                // The scale belongs to the whole process, not to the window, so `TearDown` has to
                // set it back to 1 for later tests.
                GuiTime::SetScale(0.001);
        // Opens the same library path that `binding_` is given. The control functions found here
        // must act on the same loaded copy that the window calls, or queued answers would never
        // reach it.
        handle_ = ::dlopen(FAKE_DEVLINK, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr);
        reset_ = reinterpret_cast<FakeDevlink_ResetFn>(::dlsym(handle_, "FakeDevlink_Reset"));
        answer_ = reinterpret_cast<FakeDevlink_AnswerFn>(::dlsym(handle_, "FakeDevlink_Answer"));
        calls_ = reinterpret_cast<FakeDevlink_CallsFn>(::dlsym(handle_, "FakeDevlink_Calls"));
        // Comes before the window and its test thread start, so that the log begins with
        // `TestThread;`, which the expected strings include.
        reset_();
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->StartTestThread();
        Defaults defaults;
        // With "0" for every service no box starts ticked, so a test sees only the rows it ticks
        // itself.
        defaults.ServiceDefaults.fill("0");
        window_->SetReferenceData(defaults, ReferenceTables{});
        window_->Run().B1Number = "0123";
        window_->Run().B2Number = "0456";
        window_->Run().SpeechNumber = "789";
        window_->Pages().line.busType = "S-Bus";
        window_->Pages().line.layer2Protocol = report::kProtocolMultipoint;
        // Every run configures the tester first, so this answer is queued here for all tests.
        ResultRecord configured = Reply(PASS_OK);
        answer_(DVLC_SET_CONFIGURATION, DVLC_SET_CONFIGURATION, 1, &configured);
    }
    void TearDown() override {
        reset_();
        // The window is destroyed while the library is still open here, and before `dll_` and
        // `binding_`, which it uses and which go with the fixture.
        window_.reset();
        ::dlclose(handle_);
        GuiTime::SetScale(1);
    }
    std::string Calls() {
        char buf[4096];
        calls_(buf, sizeof buf);
        return buf;
    }

    testing::ScopedConfigFolder settingsDir_;
    void* handle_ = nullptr;
    FakeDevlink_ResetFn reset_ = nullptr;
    FakeDevlink_AnswerFn answer_ = nullptr;
    FakeDevlink_CallsFn calls_ = nullptr;
    // Members are built in this order and destroyed in reverse: `dll_` refers to `binding_`, and
    // `window_` is built on `dll_`.
    DevLinkBinding binding_{FAKE_DEVLINK};
    Test_Dll dll_{binding_};
    std::unique_ptr<MdiFormLintor> window_;
};

TEST_F(PageRunsThroughTheWindow, ServicesRunSendsTheTableOfTickedBoxes) {
    report::ServicesPage& page = window_->Pages().services;
    // Ticks `bearer[0]` and the supplementary rows 4, 6, 7 and 9. Those four rows need only two
    // supplementary calls, since one record answers for several pairs.
    for (int k : {0, kSup + 4, kSup + 6, kSup + 7, kSup + 9}) ServiceRowAt(page, k).checked = true;
    ResultRecord service = Reply(PASS_OK);
    // Only pair A fails. Rows that read different pairs of the same kind of record must then
    // differ: 4 and 7 pass, 9 fails.
    ResultRecord supplementary = Reply(PASS_FAILED_WITH_CODE, PASS_OK, PASS_OK, PASS_OK);
    answer_(DVLC_SERVICE, DVLC_SERVICE, 1, &service);
    answer_(DVLC_SUPPL_SERVICE, DVLC_SUPPL_SERVICE, 1, &supplementary);
    window_->Run().CurrentPage = kServicesPage;
    window_->PageRunner().RunServicesTest();
    // The second supplementary call needs the two line numbers without their leading zero, so
    // "0123" goes out as "123" and "0456" as "456". The last configuration puts the full numbers
    // back.
    EXPECT_EQ(Calls(),
              "TestThread;SetConfiguration(\"S\",1,\"0123\",\"0456\",\"789\");Service(0,0,0);"
              "Supplimentary(0,1,\"\",\"\");"
              "SetConfiguration(\"S\",1,\"123\",\"456\",\"789\");Supplimentary(6,1,\"\",\"\");"
              "SetConfiguration(\"S\",1,\"0123\",\"0456\",\"789\");");
    EXPECT_EQ(page.speechNumber, "789") << "the number the configuration sent, as reports carry it";
    EXPECT_EQ(page.bearer[0].cell.state, report::CellState::Pass);
    EXPECT_EQ(page.supplementary[4].cell.state, report::CellState::Pass);    // pair B
    EXPECT_EQ(page.supplementary[7].cell.state, report::CellState::Pass);    // pair B
    EXPECT_EQ(page.supplementary[9].cell.state, report::CellState::Fail);    // pair A
    // One failed row is enough to deny the page its pass, yet the page still counts as run.
    EXPECT_FALSE(window_->Run().PagePassed[kServicesPage]);
    EXPECT_TRUE(window_->Pages().pageRunFlags[kServicesPage]);
    EXPECT_TRUE(window_->Run().servicesInputsEnabled);
}

TEST_F(PageRunsThroughTheWindow, BitErrorRunEndsOnTheFinalReportNotTheInterimOne) {
    // An interim report at 0 s (remaining time = set time), then the final one.
    ResultRecord interim = BertReport(PASS_OK, RESULT_BERT_INTERIM_LOCATION, "4", "00:01:00");
    // Differs from the interim report in its code and its error count. A run that stopped too
    // early would show 4 errors instead of 0.
    ResultRecord final = BertReport(PASS_OK, 0x20B02, "0", "00:01:00");
    answer_(DVLC_BERT, DVLC_BERT, 1, &interim);
    answer_(DVLC_BERT, DVLC_BERT, 30, &final);
    window_->Run().CurrentPage = kBertPage;
    // The destination is held with its label; only the part after the equals sign, "0456", reaches
    // the BERT call.
    window_->Pages().bert.destination = "B2 = 0456";
    int shown = 0;
    // Stands in for the message box, which would otherwise wait for a user, and keeps the entry
    // number for the check below.
    window_->Run().hooks.message = [&](int entry, int) {
        shown = entry;
        return 0;
    };
    window_->PageRunner().RunBertTest();
    EXPECT_EQ(Calls(),
              "TestThread;SetConfiguration(\"S\",-1,\"0123\",\"0456\",\"789\");"
              "BERT(1,0,\"00:01\",2,\"0000000100000000\",\"0456\");");
    EXPECT_EQ(shown, kMessageBertNoErrors);
    EXPECT_TRUE(window_->Run().PagePassed[kBertPage]);
    EXPECT_FALSE(window_->Run().BertInProgress);
    EXPECT_EQ(window_->Pages().bert.g821[0], "0");
}

TEST_F(PageRunsThroughTheWindow, EnableButtonsTickAGroupThenApplyTheLineTypeRules) {
    Defaults defaults;
    defaults.ServiceDefaults.fill("0");
    defaults.ServiceDefaults[2] = "0M";  // 3.1 kHz: not on a point-to-point line
    window_->SetReferenceData(defaults, ReferenceTables{});
    window_->Pages().line.layer2Protocol = report::kProtocolPointToPoint;
    window_->Run().statusFrameVisible[kTitleFrame] = true;
    FormServices* page = window_->FormServices;
    window_->PageHost->setCurrentWidget(page);
    window_->show();
    page->enableButtons[0][1]->click();
    // A reference to the live model, so the checks after later clicks see the new state without
    // fetching it again.
    const report::ServicesPage& m = window_->Pages().services;
    // Button 1 of group 0 ticks the bearer rows except row 2, which the line type rules out and
    // also disables. The teleservices belong to another group and stay unticked.
    EXPECT_TRUE(m.bearer[0].checked && m.bearer[1].checked && m.bearer[3].checked && m.bearer[4].checked);
    EXPECT_FALSE(m.bearer[2].checked);
    EXPECT_FALSE(page->boxes[2]->isEnabled());
    EXPECT_FALSE(m.tele[0].checked);
    EXPECT_FALSE(window_->Run().statusFrameVisible[kTitleFrame]);
    EXPECT_EQ(page->SupLabel1[kSup]->text(), kMsnCaptionPointToPoint);
    page->enableButtons[3][0]->click();
    EXPECT_FALSE(m.bearer[0].checked);
    // Outgoing Call Barring stays unticked after "Enable all".
    page->enableButtons[3][1]->click();
    EXPECT_FALSE(m.supplementary[kOutgoingCallBarringRow].checked);
    // The neighbouring row is ticked, which shows that the click did reach this group and that
    // only the barring row was left out.
    EXPECT_TRUE(m.supplementary[kOutgoingCallBarringRow - 1].checked);
}

TEST_F(PageRunsThroughTheWindow, NumberBoxesTakeDigitsAndTheSubAddressAtMost19) {
    FormServices* page = window_->FormServices;
    page->Text1->clear();
    // Letters are dropped while the blank is kept, so "08a9 1x" becomes "089 1". The Return key
    // then hands the text to the model.
    QTest::keyClicks(page->Text1, "08a9 1x");
    QTest::keyClick(page->Text1, Qt::Key_Return);
    EXPECT_EQ(page->Text1->text(), "089 1");
    EXPECT_EQ(window_->Pages().services.dialNumber, "089 1");
    page->Text2->clear();
    // Twenty digits are typed and the last one, 0, is refused. The setting already holds the 19
    // digits without a Return key.
    QTest::keyClicks(page->Text2, "12345678901234567890");
    EXPECT_EQ(page->Text2->text(), "1234567890123456789");
    auto settings = UserSettings();
    EXPECT_EQ(settings.value(kSubAddressSettingKey).toString(), "1234567890123456789");
}

TEST_F(PageRunsThroughTheWindow, SubAddressIs1234AfterEveryStart) {
    {
        // The block ends this settings object before the new window starts, so the stored "999" is
        // in place for that start to replace.
        auto settings = UserSettings();
        settings.setValue(kSubAddressSettingKey, "999");
    }
    reset_();
    // The new window is fully built before the assignment destroys the old one, so both exist for
    // a moment on the same `dll_`.
    window_ = std::make_unique<MdiFormLintor>(dll_);
    EXPECT_EQ(window_->FormServices->Text2->text(), "1234");
    auto settings = UserSettings();
    EXPECT_EQ(settings.value(kSubAddressSettingKey).toString(), "1234");
}

TEST_F(PageRunsThroughTheWindow, OnlyAFailedCellOpensItsCauseHelp) {
    FormServices* page = window_->FormServices;
    std::vector<int> opened;
    page->showCauseHelp = [&](int n) { opened.push_back(n); };
    report::ServicesPage& m = window_->Pages().services;
    m.bearer[0].cell = {report::CellState::Pass, {}};
    m.bearer[1].cell = {report::CellState::Fail, "Error 16 : Normal call clearing {Click for more Assistance}"};
    // The cells were changed directly in the model, so the page has to be told to show them before
    // it is clicked.
    page->ShowModel();
    QTest::mouseClick(page->cells[0], Qt::LeftButton);
    QTest::mouseClick(page->cells[2], Qt::LeftButton);
    QTest::mouseClick(page->cells[1], Qt::LeftButton);
    // Row 0 passed and row 2 has no result, so neither may add an entry. The 16 comes from the
    // "Error 16" at the start of the failed cell's tag.
    EXPECT_EQ(opened, std::vector<int>{16});
    EXPECT_EQ(page->cells[1]->toolTip().toStdString(), m.bearer[1].cell.tag);
}

TEST_F(PageRunsThroughTheWindow, BitErrorPageChoices) {
    FormBert* page = window_->FormBert;
    report::BertPage& m = window_->Pages().bert;
    window_->Run().history.B1History[1] = "0123";
    window_->Run().history.B2History[1] = "0456";
    window_->PageHost->setCurrentWidget(page);
    window_->show();

    // The slider: the top end is 23:59, the bottom end 00:01.
    page->BertCombo[kBertTimeCombo]->setCurrentIndex(kBertUserTimeChoice);
    // `setCurrentIndex` does not emit `activated`, which Qt sends only for a user's choice, so the
    // test emits it by hand. The same holds for the other combo boxes below.
    emit page->BertCombo[kBertTimeCombo]->activated(kBertUserTimeChoice);
    EXPECT_FALSE(page->VScroll1->isHidden());
    page->VScroll1->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(page->UserT->text(), "23:59");
    EXPECT_EQ(m.userTime, "23:59");
    page->VScroll1->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(page->UserT->text(), "00:01");

    // Channel B2: the destination and the list's first entry follow the B1 number.
    page->BertCombo[kBertChannelCombo]->setCurrentIndex(1);
    emit page->BertCombo[kBertChannelCombo]->activated(1);
    EXPECT_EQ(page->Text1->text(), "B1 = 0123");
    EXPECT_EQ(page->List1->item(0)->text(), "B1 = 0123");
    // The label is stripped again for the device call: "B1 = 0123" gives "0123".
    EXPECT_EQ(BertArgumentsOf(m, "x").number, "0123");

    // The pattern takes 0 and 1 only, at most 16.
    page->BertCombo[kBertPatternCombo]->setCurrentIndex(0);
    emit page->BertCombo[kBertPatternCombo]->activated(0);
    page->usrpattern->clear();
    // Of the 19 characters typed, the 2 is refused, which leaves 18 digits; the last two no longer
    // fit into the 16 places.
    QTest::keyClicks(page->usrpattern, "0120101010101010101");
    EXPECT_EQ(page->usrpattern->text(), "0101010101010101");

    // A typed number becomes the user number when the box loses the focus.
    auto leave = [&] {
        // Sending the event directly runs the handler at once and does not depend on whether the
        // desktop gives the test window the focus.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(page->Text1, &out);
    };
    page->Text1->clear();
    QTest::keyClicks(page->Text1, "55a5");
    leave();
    EXPECT_EQ(page->List1->item(2)->text(), "User = 555");
    EXPECT_EQ(page->BertUserNumber, "555");
    auto settings = UserSettings();
    EXPECT_EQ(settings.value(QString(kParametersSection) + "/" + kBertUserNumberKey).toString(), "555");
    // Choosing the robot entry leaves the user number.
    QTest::mouseClick(page->List1->viewport(), Qt::LeftButton, {},
                      page->List1->visualItemRect(page->List1->item(1)).center());
    EXPECT_EQ(page->Text1->text(), kLoopBackRobotEntry);
    leave();
    // The box now holds the robot entry, not a typed number, so leaving it must not overwrite the
    // stored "555".
    EXPECT_EQ(page->BertUserNumber, "555");
}

// The line test run of page 1.
class LineRunThroughTheWindow : public PageRunsThroughTheWindow {
protected:
    void SetUp() override {
        // Has to come first: it creates the window used below and resets the fake, which would
        // discard answers queued earlier.
        PageRunsThroughTheWindow::SetUp();
        window_->PageRunner().playPassSound = [this] { ++passSounds_; };
        window_->Run().CurrentPage = kLinePage;
        ResultRecord layer1 = Reply(PASS_OK);
        std::strncpy(layer1.Strings[0], "40", RESULT_TEXT_SIZE - 1);
        std::strncpy(layer1.Strings[1], "ok", RESULT_TEXT_SIZE - 1);
        std::strncpy(layer1.Strings[2], "-1", RESULT_TEXT_SIZE - 1);
        answer_(DVLC_LAYER1, DVLC_LAYER1, 1, &layer1);
    }
    // Left to each test because the layer 2 verdict varies. The text ends in "P-MP", the protocol
    // that the passed run expects on the page.
    void AnswerLayer2(std::int32_t pass) {
        ResultRecord layer2 = Reply(pass);
        std::strncpy(layer2.Strings[0], "TEI 64 P-MP", RESULT_TEXT_SIZE - 1);
        answer_(DVLC_LAYER2, DVLC_LAYER2, 1, &layer2);
    }
    // Both calls get the same answer.
    void AnswerCalls(std::int32_t pass) {
        ResultRecord call = Reply(pass);
        // Replaces the general code from `Reply`, so that a failed call is shown as "Error 16".
        call.ErrorCodeA = 16;
        answer_(DVLC_DATA_CALL, DVLC_DATA_CALL, 1, &call);
    }
    int passSounds_ = 0;
};

TEST_F(LineRunThroughTheWindow, APassedRunFillsTheCellsAndPlaysThePassSound) {
    AnswerLayer2(PASS_OK);
    AnswerCalls(PASS_OK);
    window_->PageRunner().RunLineTest();
    EXPECT_EQ(Calls(),
              "TestThread;SetConfiguration(\"S\",1,\"0123\",\"0456\",\"789\");Layer1;Layer2;DataCall(0);DataCall(1);");
    const report::LinePage& line = window_->Pages().line;
    for (const report::ResultCell* cell : {&line.layer1, &line.layer2, &line.b1b2, &line.b2b1})
        EXPECT_EQ(cell->state, report::CellState::Pass);
    EXPECT_EQ(line.layer2Protocol, "P-MP");
    EXPECT_EQ(passSounds_, 1);
    EXPECT_TRUE(window_->Pages().pageRunFlags[kLinePage]);
    EXPECT_TRUE(window_->Run().PagePassed[kLinePage]);
    // A passed run leaves a pause of 100 ms, a failed one 10000 ms, as the failed call test
    // checks.
    EXPECT_EQ(window_->PageRunner().PauseMs, 100);
    EXPECT_TRUE(window_->Run().lineInputsEnabled);
    EXPECT_FALSE(window_->FormStartUp->Timer2.isActive());
}

TEST_F(LineRunThroughTheWindow, ATickedTerminatorConfiguresWithZero) {
    AnswerLayer2(PASS_OK);
    AnswerCalls(PASS_OK);
    // One ticked entry is enough to turn the second configuration argument from 1, as in the
    // passed run, to 0.
    window_->Pages().line.termination = {0, 1, 0};
    window_->PageRunner().RunLineTest();
    EXPECT_NE(Calls().find("SetConfiguration(\"S\",0,\"0123\",\"0456\",\"789\");Layer1;"), std::string::npos);
}

TEST_F(LineRunThroughTheWindow, AFailedCallShowsItsCauseAndTheSecondCallIsStillMade) {
    AnswerLayer2(PASS_OK);
    AnswerCalls(PASS_FAILED);
    window_->PageRunner().RunLineTest();
    EXPECT_NE(Calls().find("DataCall(0);DataCall(1);"), std::string::npos);
    const report::LinePage& line = window_->Pages().line;
    EXPECT_EQ(line.b1b2.state, report::CellState::Fail);
    EXPECT_EQ(line.b1b2.tag.substr(0, 8), "Error 16");
    // A failure lengthens the pause and silences the pass sound, but the run was completed, so its
    // run flag is still set.
    EXPECT_EQ(window_->PageRunner().PauseMs, 10000);
    EXPECT_EQ(passSounds_, 0);
    EXPECT_FALSE(window_->Run().PagePassed[kLinePage]);
    EXPECT_TRUE(window_->Pages().pageRunFlags[kLinePage]);
}

TEST_F(LineRunThroughTheWindow, AFailedLayer2PlaysNoPassSound) {
    AnswerLayer2(PASS_FAILED);
    AnswerCalls(PASS_OK);
    window_->PageRunner().RunLineTest();
    EXPECT_EQ(window_->Pages().line.layer2.state, report::CellState::Fail);
    // A layer 2 failure does not end the run: both calls are still made and can pass, while the
    // page as a whole fails.
    EXPECT_EQ(window_->Pages().line.b2b1.state, report::CellState::Pass);
    EXPECT_FALSE(window_->Run().PagePassed[kLinePage]);
    EXPECT_EQ(passSounds_, 0);
}

TEST_F(LineRunThroughTheWindow, AnAbortLetsTheCallFinishAndSkipsTheSecondAndTheSound) {
    AnswerLayer2(PASS_OK);
    AnswerCalls(PASS_OK);
    // `ClickRunTest` acts on a run in progress only if the button counts as pressed; calling
    // `RunLineTest` directly skips that click, so the state is set by hand.
    window_->Run().RunPressed = true;
    window_->onRecord = [&](std::intptr_t job) {
        // The abort arrives with the layer 2 record, before the data calls. The first call is
        // still made and its result shown; only the second is dropped.
        if (job == DVLC_LAYER2) window_->Run().ClickRunTest();  // the abort
    };
    window_->PageRunner().RunLineTest();
    EXPECT_EQ(Calls().find("DataCall(1)"), std::string::npos);
    EXPECT_EQ(window_->Pages().line.b1b2.state, report::CellState::Pass);
    EXPECT_EQ(passSounds_, 0);
    // Unlike a failed run, an aborted one does not count as run. The stop request is cleared as
    // well, so it cannot carry over into the next run.
    EXPECT_FALSE(window_->Pages().pageRunFlags[kLinePage]);
    EXPECT_FALSE(window_->State().StopTest);
}

}  // namespace
}  // namespace lintor
