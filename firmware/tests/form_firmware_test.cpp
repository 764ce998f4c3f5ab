// The Firmware dialog headless over the fake firmware loader: the result
// messages by step, the error values, abort and close, the instruction
// pages, the notices and the program's start.
#include "firmware/form_firmware.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "firmware/firmware_start.h"
#include "common/library_notices.h"
#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "testing/fake_devlink/fake_firmware.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"

namespace firmware {
namespace {

// Drives the real dialog by button clicks and by messages posted from the fake library, then reads
// back its widgets, its UpdateState, the boxes it raised and the fake's log of calls. FakeFirmware
// scripts the library, FirmwareBinding lets the dialog call that same library, and BoxAnswerer
// clicks modal boxes away while a test waits. The usual path is Start, then the boot loader's
// answer, then one more message whose effect is checked. Posted messages take effect when events
// are processed, so the tests follow them with Settle or WaitUntil.
constexpr double kTestTimeScale = 0.01;
constexpr int kPort = 3;
// Marks a StepCase row that expects no box, so no row can ask for a box with error value 0.
constexpr int kNoBox = 0;

// Processes events in slices of up to 5 ms until done() holds or limitMs has passed. The result
// comes from one last call of done(), so a condition met in the final slice still counts. As
// done() is called many times, it should look at state and not change it.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Lets every event posted so far be handled.
void Settle() {
    // More than one round, so that events posted by a handler in one round are handled in the
    // next. No round waits for a timer still to expire; what depends on one needs WaitUntil.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Fields other than these two stay zero; tests that need a reason set ErrorCodeB on the returned
// record.
ResultRecord Record(std::int32_t passA, std::int32_t codeA = 0) {
    ResultRecord r{};
    r.PassA = passA;
    r.ErrorCodeA = codeA;
    return r;
}

// Answers every modal box with its first button and keeps what it said.
class BoxAnswerer {
public:
    BoxAnswerer() {
        // The timer also fires in the nested event loop of a modal box, so a box can be answered
        // while the code that raised it is still waiting for it.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr || !box->isVisible() || box == answered_) return;
            answered_ = box;
            // Title and prompt are read before the click, since the click may close the box and
            // end its life.
            titles.push_back(box->windowTitle());
            prompts.push_back(box->findChild<QLabel*>("prompt")->text());
            QTest::mouseClick(box->findChild<QPushButton*>("command1_1"), Qt::LeftButton);
        });
        timer_.start(1);
    }
    std::vector<QString> titles, prompts;

private:
    QTimer timer_;
    // The last box answered, kept as an address to compare and not dereferenced. It stops a box
    // that is still visible at the next tick from being recorded twice. It is not cleared, so
    // tests that expect several boxes replace the whole answerer between them.
    QWidget* answered_ = nullptr;
};

// The fake library's script exports.
struct FakeFirmware {
    // RTLD_LOCAL keeps the library's symbols out of the global lookup, so they are reached through
    // this handle. The closing reset() clears any script or log left from earlier use, should the
    // library have stayed loaded.
    explicit FakeFirmware(const char* path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle == nullptr) throw std::runtime_error("no fake firmware library");
        reset = Bind<FakeFirmware_ResetFn>("FakeFirmware_Reset");
        refuse = Bind<FakeFirmware_RefuseFn>("FakeFirmware_Refuse");
        answer = Bind<FakeFirmware_AnswerFn>("FakeFirmware_Answer");
        post = Bind<FakeFirmware_PostFn>("FakeFirmware_Post");
        notice = Bind<FakeFirmware_NoticeFn>("FakeFirmware_Notice");
        calls = Bind<FakeFirmware_CallsFn>("FakeFirmware_Calls");
        reset();
    }
    ~FakeFirmware() {
        // Must come before dlclose, because the pointer leads into the library.
        reset();
        ::dlclose(handle);
    }
    // Fn must match the export's real signature, as the cast from dlsym's untyped address is not
    // checked by the compiler.
    template <class Fn>
    Fn Bind(const char* name) {
        return reinterpret_cast<Fn>(::dlsym(handle, name));
    }
    // Gives the log as one string in call order with a semicolon after each call, such as
    // "FW_OpenCommport(3,57600,1);". It grows until the next reset, so a test that runs several
    // updates finds them all in it.
    std::string Calls() {
        char buffer[4096];
        calls(buffer, sizeof buffer);
        return buffer;
    }
    // Sends a result message as the loader would: wParam is the command it belongs to, passA the
    // result and codeA a detail, such as 37 for a progress message that puts the bar at 37.
    void Post(int wParam, std::int32_t passA, std::int32_t codeA = 0) {
        const ResultRecord r = Record(passA, codeA);
        post(wParam, &r);
    }
    void* handle;
    FakeFirmware_ResetFn reset;
    FakeFirmware_RefuseFn refuse;
    FakeFirmware_AnswerFn answer;
    FakeFirmware_PostFn post;
    FakeFirmware_NoticeFn notice;
    FakeFirmware_CallsFn calls;
};

// Handed to FirmwareBinding as its way to report a failure, which so becomes an exception that
// FirmwareBindingTest can catch.
void Throw(const std::string& message) { throw std::runtime_error(message); }

class FormFirmWareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist before the answerer's timer and the widgets. The time scale
        // is set before the form is built, so that no wait of the form begins at full length.
        lintor::testing::EnsureApplication();
        lintor::GuiTime::SetScale(kTestTimeScale);
        boxes = std::make_unique<BoxAnswerer>();
        QFile image(program.filePath(kFirmwareFileName));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write("image");
        // Closed here because the file object lives until SetUp ends, while the form is already in
        // use; without it the bytes could still sit in the buffer.
        image.close();
        form = std::make_unique<FormFirmWare>(dll, program.path());
        form->Load(kPort);
        form->show();
        Settle();
    }
    void TearDown() override {
        // The form goes first, while the answerer, the binding and the fake it depends on are
        // still alive. The time scale belongs to the whole process and is put back for the tests
        // that follow.
        form.reset();
        lintor::GuiTime::SetScale(1.0);
    }
    // CommandGo starts an update when the dialog is idle and aborts it when one is running, so
    // call this only when idle.
    void Start() {
        form->CommandGo->click();
        Settle();
    }
    // Start, then the boot loader's answer: the download runs.
    void StartDownload() {
        Start();
        fake.Post(DVLC_FW_OPEN_COMM_PORT, PASS_OK);
        Settle();
        // A failed ASSERT leaves this helper but not the test that called it; the checks there
        // still run.
        ASSERT_EQ(form->UpdateState, kStateDownload);
    }
    // The error values shown so far.
    std::vector<QString> Errors() const { return boxes->prompts; }
    // The look of the dialog with no update running. isVisible() also needs the window itself to
    // be shown, so this cannot hold after the form is closed. isHidden() asks about the widget's
    // own state, so a bar inside a hidden frame has to be hidden itself to pass.
    bool Idle() const {
        return form->UpdateState == kStateNull && form->BtnEnh1->isVisible() && form->Frame1->isHidden() &&
               form->Frame3->isHidden() && form->ProgressBar->isHidden() && form->ProgressBar1->isHidden() &&
               form->CommandGo->text() == "Update Handheld Firmware Now!";
    }

    testing_pty::PortMapFolder map;  // an empty port map: COM3 opens its default device
    // Opens the same library file as dll below, so what is scripted here steers the calls the
    // dialog makes through its binding, and those calls appear in this log.
    FakeFirmware fake{FAKE_FIRMWARE};
    FirmwareBinding dll{FAKE_FIRMWARE, Throw};
    QTemporaryDir program;
    std::unique_ptr<BoxAnswerer> boxes;
    std::unique_ptr<FormFirmWare> form;
};

// The two lines that begin an error box. Callers append the cause, if there is one, and then the
// port line, in that order.
QString ErrorText(int value) { return QString("There has been an Error in the update process\nError Value = %1").arg(value); }
// The line of an error box that names the port of the fixture's empty map.
constexpr char kPortLine[] = "\nPort: COM3 (/dev/ttyS2; no link in the port map)";

TEST_F(FormFirmWareTest, StartOpensTheLoaderAndShowsTheFirstInstruction) {
    Start();
    // The log holds three of the call's four arguments; the first, passed as nullptr in
    // FirmwareBindingTest, does not appear in it.
    EXPECT_EQ(fake.Calls(), "FW_OpenCommport(3,57600,1);");
    EXPECT_TRUE(form->LabelPort->isVisible());
    EXPECT_EQ(form->LabelPort->text(), "Waiting for the handheld on COM3 (/dev/ttyS2; no link in the port map)");
    // No answer has been posted, so the dialog stays in the detecting step and the download's bar
    // and label are still hidden.
    EXPECT_EQ(form->UpdateState, kStateDetecting);
    EXPECT_TRUE(form->BtnEnh1->isHidden());
    EXPECT_EQ(form->CommandGo->text(), "Abort Firmware Update!");
    EXPECT_TRUE(form->Frame3->isVisible());
    EXPECT_TRUE(form->Frame1->isVisible());
    EXPECT_TRUE(form->Picture1[0]->isVisible());
    EXPECT_TRUE(form->ProgressBar->isHidden());
    EXPECT_TRUE(form->Label1[1]->isHidden());
}

// One result message in a given step: what it leaves behind.
struct StepCase {
    const char* name;
    bool downloading;       // the boot loader has answered: "DOWNLOAD"
    int command;            // wParam
    // False posts a null record, which the dialog has to report as kErrorNoRecord; passA and codeA
    // are then unused.
    bool withRecord;
    std::int32_t passA, codeA;
    std::string_view state; // after the message
    int error;              // the error value shown, kNoBox for none
    int downloadBar;        // its value, -1 hidden
    // Defaulted, so that only the rows for failure records need to give it.
    bool namesPort = false; // the box names the port
};

// Without this overload gtest would print a failing row as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so the parameter is added through
// WithParamInterface and not through TestWithParam.
class ResultMessageTable : public FormFirmWareTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ResultMessageTable, LeavesStateBarsAndErrorAsTheStepSays) {
    const StepCase& c = GetParam();
    if (c.downloading)
        StartDownload();
    else
        Start();
    const int barBefore = form->ProgressBar->value();
    const ResultRecord r = Record(c.passA, c.codeA);
    fake.post(c.command, c.withRecord ? &r : nullptr);
    Settle();
    EXPECT_EQ(form->UpdateState, c.state);
    if (c.error == kNoBox) {
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(Errors().empty()) << Errors().front().toStdString();
        EXPECT_TRUE(form->BtnEnh1->isHidden()) << "the update still runs";
    } else {
        // The answerer stores the text and clicks the button in the same timer call, so once the
        // text is seen the click has been made as well.
        ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
        EXPECT_EQ(Errors(), std::vector<QString>{ErrorText(c.error) + (c.namesPort ? kPortLine : "")});
        EXPECT_EQ(boxes->titles.front(), "Error");
        EXPECT_TRUE(Idle());
        // A search and not a full comparison, because the calls before the close differ: a row
        // that was downloading has FW_Download in the log too.
        EXPECT_NE(fake.Calls().find("FW_CloseCommport(3);"), std::string::npos);
    }
    if (c.downloadBar < 0) {
        EXPECT_TRUE(form->ProgressBar->isHidden());
    } else {
        EXPECT_TRUE(form->ProgressBar->isVisible());
        EXPECT_EQ(form->ProgressBar->value(), c.downloadBar) << "before " << barBefore;
        EXPECT_TRUE(form->Label1[1]->isVisible());
        EXPECT_TRUE(form->Label1[0]->isHidden());
    }
}

// Each row is one message in one step. ProgressMovesTheBarOnly starts a download, posts 37 and
// expects the bar at 37 with the state unchanged. DetectedStartsTheDownload carries 287 but
// expects the bar at 0, so a detection's code must not be read as progress. The wrong-step rows
// send records that are valid in the other step and expect the update to end. Names become test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    FirmwareSteps, ResultMessageTable,
    ::testing::Values(
        StepCase{"DetectedStartsTheDownload", false, DVLC_FW_OPEN_COMM_PORT, true, PASS_OK, 287, kStateDownload,
                 kNoBox, 0},
        StepCase{"ProgressMovesTheBarOnly", true, DVLC_FW_DOWNLOAD, true, PASS_FIRMWARE_PROGRESS, 37, kStateDownload,
                 kNoBox, 37},
        StepCase{"DownloadDoneWhileDetectingIsWrongStep", false, DVLC_FW_DOWNLOAD, true, PASS_OK, 100, kStateNull,
                 kErrorWrongStep, -1},
        StepCase{"ProgressWhileDetectingIsWrongStep", false, DVLC_FW_DOWNLOAD, true, PASS_FIRMWARE_PROGRESS, 5,
                 kStateNull, kErrorWrongStep, -1},
        StepCase{"DetectedAgainWhileDownloadingIsWrongStep", true, DVLC_FW_OPEN_COMM_PORT, true, PASS_OK, 0,
                 kStateNull, kErrorWrongStep, -1},
        StepCase{"DetectionFailed", false, DVLC_FW_OPEN_COMM_PORT, true, PASS_FAILED, 0x01C60305, kStateNull,
                 kErrorFailureRecord, -1, true},
        StepCase{"DownloadFailed", true, DVLC_FW_DOWNLOAD, true, PASS_FAILED_WITH_CODE, 0, kStateNull,
                 kErrorFailureRecord, -1, true},
        StepCase{"DownloadCouldNotStart", true, 0, true, PASS_FAILED, 0x01740305, kStateNull, kErrorUnknownCommand,
                 -1},
        StepCase{"CommandOutsideTheLoaders", false, DVLC_CONNECTION_INFO, true, PASS_OK, 0, kStateNull,
                 kErrorUnknownCommand, -1},
        StepCase{"EmptyQueue", false, DVLC_FW_OPEN_COMM_PORT, false, 0, 0, kStateNull, kErrorNoRecord, -1},
        StepCase{"TheLoadersCloseIsNotRead", true, DVLC_FW_CLOSE_COMM_PORT, true, PASS_OK, 0, kStateDownload, kNoBox,
                 0}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return param.param.name; });

TEST_F(FormFirmWareTest, AFinishedDownloadStartsTheFirmwareAndClosesTheLoader) {
    StartDownload();
    // The start's own answer arrives during the wait and changes nothing.
    const ResultRecord started = Record(PASS_OK, 415);
    // Scripted before the download ends, because the dialog calls FW_Start by itself once the
    // download's PASS_OK arrives.
    fake.answer(DVLC_FW_START, DVLC_FW_START, &started);
    fake.Post(DVLC_FW_DOWNLOAD, PASS_FIRMWARE_PROGRESS, 100);
    fake.Post(DVLC_FW_DOWNLOAD, PASS_OK, 100);
    // Label1[0] appears after the wait that follows FW_Start, so it marks the end of the whole
    // sequence; Settle could return too early.
    ASSERT_TRUE(WaitUntil([&] { return form->Label1[0]->isVisible(); }));
    EXPECT_EQ(form->UpdateState, kStateComplete);
    EXPECT_TRUE(form->Label1[1]->isHidden());
    EXPECT_EQ(form->ProgressBar->value(), kProgressMax);
    EXPECT_FALSE(form->ProgressBar->isEnabled());
    EXPECT_EQ(form->ProgressBar1->value(), kProgressMax);
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_TRUE(form->CommandGo->isEnabled());
    EXPECT_TRUE(form->BtnEnh1->isVisible());
    EXPECT_EQ(form->CommandGo->text(), "Update Handheld Firmware Now!");
    // The exact log fixes the order: the firmware is started while the loader is still open, and
    // the port is closed once, at the end.
    EXPECT_EQ(fake.Calls(), "FW_OpenCommport(3,57600,1);FW_Download(3,\"" +
                                program.filePath(kFirmwareFileName).toStdString() +
                                "\");FW_Start(3);FW_CloseCommport(3);");
    // Late answers of the closed loader are not read: no spurious error.
    fake.Post(DVLC_FW_START, PASS_OK);
    Settle();
    EXPECT_TRUE(Errors().empty());
    // And a new update can begin at once.
    Start();
    EXPECT_EQ(form->UpdateState, kStateDetecting);
    EXPECT_TRUE(form->Label1[0]->isHidden());
}

TEST_F(FormFirmWareTest, AbortWhileDetectingClosesTheLoaderAndItsLateAnswersShowNothing) {
    Start();
    form->CommandGo->click();  // abort
    Settle();
    EXPECT_EQ(fake.Calls(), "FW_OpenCommport(3,57600,1);FW_CloseCommport(3);");
    EXPECT_TRUE(Idle());
    // The close message, then an answer the loader had sent before it closed.
    fake.Post(DVLC_FW_OPEN_COMM_PORT, PASS_OK);
    // Were this read, it would raise an error box; the message before it would start a download.
    // The unchanged log and the empty error list below rule out both.
    fake.Post(DVLC_FW_DOWNLOAD, PASS_FAILED);
    Settle();
    EXPECT_TRUE(Errors().empty()) << Errors().front().toStdString();
    EXPECT_TRUE(Idle());
    EXPECT_EQ(fake.Calls(), "FW_OpenCommport(3,57600,1);FW_CloseCommport(3);");
}

TEST_F(FormFirmWareTest, ADownloadThatCouldNotStartSaysWhy) {
    struct Case {
        std::int32_t reason;
        QString box;
    } cases[] = {
        {FW_REFUSED_IMAGE_TOO_LARGE, ErrorText(kErrorImageTooLarge) + "\nthe firmware file does not fit the handheld"},
        {FW_REFUSED_EMPTY_IMAGE, ErrorText(kErrorUnknownCommand) + "\nthe firmware file is empty"},
        // The line may go between the handheld's answer and the download: no test run can time that.
        {FW_REFUSED_LINE_LOST, ErrorText(kErrorUnknownCommand) + "\nthe line to the handheld is lost"},
        {FW_REFUSED_OTHER, ErrorText(kErrorUnknownCommand)},
    };
    // One form serves all the cases: each ends idle, so the next can start a download again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        boxes = std::make_unique<BoxAnswerer>();  // a new box may take the address of the last
        StartDownload();
        ResultRecord r = Record(PASS_FAILED, 0x01740305);
        // ErrorCodeA is the same in every case; the reason in ErrorCodeB alone picks the text. It
        // also picks the error value, kErrorImageTooLarge for the oversized image and
        // kErrorUnknownCommand for the others.
        r.ErrorCodeB = c.reason;
        // The refusal arrives under DVLC_NONE and not under the download's own command, which is
        // what sets it apart from a download that began and then failed.
        fake.post(DVLC_NONE, &r);
        ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
        EXPECT_EQ(Errors(), std::vector<QString>{c.box});
        EXPECT_TRUE(Idle());
        EXPECT_TRUE(form->LabelIncomplete->isHidden()) << "nothing reached the handheld";
    }
}

// A command that had begun and failed: the box says why, and names the port.
TEST_F(FormFirmWareTest, AFailureRecordSaysWhyAndNamesThePort) {
    struct Case {
        bool downloading;
        int command;
        std::int32_t reason;
        const char* cause;  // "" for none
    } cases[] = {
        {true, DVLC_FW_DOWNLOAD, FW_FAILED_LINE_LOST, "\nthe line to the handheld is lost"},
        {true, DVLC_FW_DOWNLOAD, FW_FAILED_NO_ANSWER, "\nthe handheld stopped answering"},
        {true, DVLC_FW_DOWNLOAD, FW_FAILED_REFUSED, "\nthe handheld refused what the loader sent"},
        {true, DVLC_FW_DOWNLOAD, FW_FAILED_FILE_CHANGED, "\nthe firmware file changed during the download"},
        {true, DVLC_FW_DOWNLOAD, FW_FAILED_FILE_UNREADABLE, "\nthe firmware file cannot be read"},
        {true, DVLC_FW_DOWNLOAD, FW_FAILED_OTHER, ""},
        {false, DVLC_FW_OPEN_COMM_PORT, FW_FAILED_LINE_LOST, "\nthe line to the handheld is lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.cause);
        boxes = std::make_unique<BoxAnswerer>();  // a new box may take the address of the last
        if (c.downloading)
            StartDownload();
        else
            Start();
        ResultRecord r = Record(PASS_FAILED);
        r.ErrorCodeB = c.reason;
        fake.post(c.command, &r);
        ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
        // The cause stands between the error value and the port. For FW_FAILED_OTHER it is empty,
        // so the port line follows the value directly.
        EXPECT_EQ(Errors(), std::vector<QString>{ErrorText(kErrorFailureRecord) + c.cause + kPortLine});
        EXPECT_TRUE(Idle());
    }
}

TEST_F(FormFirmWareTest, TheConnectionStepAndTheErrorsNameTheDeviceTheMapLinks) {
    // The link is made after SetUp has loaded the form, so the test passes only if the dialog
    // looks the device up when the update starts and does not keep an answer from Load.
    map.Map(kPort, "/dev/ttyUSB0");
    Start();
    EXPECT_EQ(form->LabelPort->text(), "Waiting for the handheld on COM3 (/dev/ttyUSB0)");
    ResultRecord r = Record(PASS_FAILED);
    r.ErrorCodeB = FW_FAILED_LINE_LOST;
    fake.post(DVLC_FW_OPEN_COMM_PORT, &r);
    ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
    EXPECT_EQ(Errors(), std::vector<QString>{ErrorText(kErrorFailureRecord) +
                                             "\nthe line to the handheld is lost\nPort: COM3 (/dev/ttyUSB0)"});
}

// Once a download was under way, the handheld may hold part of an image
// until an update completes.
TEST_F(FormFirmWareTest, AnUpdateStoppedMidDownloadSaysItMustBeRunAgain) {
    // The stages share one form on purpose: whether LabelIncomplete shows depends on how the
    // earlier updates ended, not just on the last one.
    Start();
    form->CommandGo->click();  // abort while detecting: nothing was written
    Settle();
    EXPECT_TRUE(form->LabelIncomplete->isHidden());

    StartDownload();
    // An abort raises no box, so the answerer from SetUp is still unused when the failure below
    // needs it.
    form->CommandGo->click();  // abort during the download
    Settle();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(form->LabelIncomplete->isVisible());

    StartDownload();
    fake.Post(DVLC_FW_DOWNLOAD, PASS_FAILED);  // a failure during the download
    ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
    EXPECT_TRUE(form->LabelIncomplete->isVisible());

    ResultRecord refused = Record(PASS_FAILED, 0x01740305);  // a refusal leaves the earlier image as it was
    boxes = std::make_unique<BoxAnswerer>();  // a new box may take the address of the last
    StartDownload();
    fake.post(DVLC_NONE, &refused);
    ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
    EXPECT_TRUE(form->LabelIncomplete->isVisible());

    StartDownload();
    // A completed download is what takes the notice down; the refusal before it had to leave it
    // standing.
    fake.Post(DVLC_FW_DOWNLOAD, PASS_OK, 100);
    ASSERT_TRUE(WaitUntil([&] { return form->Label1[0]->isVisible(); }));
    EXPECT_TRUE(form->LabelIncomplete->isHidden());
}

TEST_F(FormFirmWareTest, ARefusedDownloadIsErrorFive) {
    // Here the call to FW_Download itself is refused, with no result message for it. It is
    // scripted before Start, since the dialog makes the call as soon as detection is answered.
    fake.refuse(DVLC_FW_DOWNLOAD, 1);
    Start();
    // StartDownload cannot be used, as it asserts kStateDownload and the refused call ends the
    // update at once.
    fake.Post(DVLC_FW_OPEN_COMM_PORT, PASS_OK);
    ASSERT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
    EXPECT_EQ(Errors(), std::vector<QString>{ErrorText(kErrorDownloadRefused)});
    EXPECT_TRUE(Idle());
}

TEST_F(FormFirmWareTest, ClosingTheWindowDuringTheStartWaitClosesTheLoaderAndEndsCleanly) {
    StartDownload();
    // The close comes while the two seconds after the start run.
    QTimer closer;
    // Polls every millisecond for Timer2, which runs during the wait, so the close falls inside
    // the wait whenever that begins. The timer is local and is gone before TearDown destroys the
    // form.
    QObject::connect(&closer, &QTimer::timeout, [this] {
        if (form->Timer2.isActive()) form->close();
    });
    closer.start(1);
    fake.Post(DVLC_FW_DOWNLOAD, PASS_OK, 100);
    ASSERT_TRUE(WaitUntil([&] { return form->isHidden(); }));
    Settle();
    EXPECT_FALSE(form->Timer2.isActive()) << "the wait ended with the dialog";
    // By default Qt ends the program when its last window closes, so a window left visible would
    // keep it running.
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << "nothing keeps the program";
    // FW_CloseCommport must appear once, although both the closing dialog and the end of the
    // interrupted wait might send it.
    EXPECT_EQ(fake.Calls(), "FW_OpenCommport(3,57600,1);FW_Download(3,\"" +
                                program.filePath(kFirmwareFileName).toStdString() +
                                "\");FW_Start(3);FW_CloseCommport(3);");
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(form->Label1[0]->isHidden()) << "nothing shown after the dialog closed";
}

TEST_F(FormFirmWareTest, InstructionPagesFollowNextAndPrevious) {
    Start();
    struct Page {
        // Serves as a tag for which button to press; the handler is not called through it, so the
        // test also covers the button's connection.
        void (FormFirmWare::*click)();
        int page;
        bool previous, next;
    };
    // The first row clicks nothing and checks the page that Start leaves. The others go forward to
    // the last page and back, so that both ends, where one button is hidden, are seen.
    const Page steps[] = {{nullptr, 1, false, true},
                          {&FormFirmWare::ButtonNext_Click, 2, true, true},
                          {&FormFirmWare::ButtonNext_Click, 3, true, false},
                          {&FormFirmWare::ButtonPrevious_Click, 2, true, true},
                          {&FormFirmWare::ButtonPrevious_Click, 1, false, true}};
    for (const Page& s : steps) {
        if (s.click != nullptr) (s.click == &FormFirmWare::ButtonNext_Click ? form->ButtonNext : form->ButtonPrevious)->click();
        EXPECT_EQ(form->InstructionPage, s.page);
        EXPECT_EQ(form->ButtonPrevious->isVisible(), s.previous) << "page " << s.page;
        EXPECT_EQ(form->ButtonNext->isVisible(), s.next) << "page " << s.page;
        // Pages count from 1 and pictures from 0: on page 2 only Picture1[1] may be visible.
        for (int i = 0; i < kInstructionPages; ++i)
            EXPECT_EQ(form->Picture1[i]->isVisible(), i == s.page - 1) << "page " << s.page << " picture " << i;
    }
}

TEST_F(FormFirmWareTest, ANoticeShowsWithoutStoppingTheUpdate) {
    // Modeless matters twice: the dialog can go on handling messages, and the BoxAnswerer, which
    // looks for modal widgets, leaves the box for the test to click. The form is given as owner,
    // and the box is later found among its children.
    lintor::LibraryNotices notices(dll, form.get(), kFirmwareTitle, lintor::NoticeBoxes::Modeless);
    Start();
    fake.notice(NOTICE_BOX, NOTICE_ICON_NONE, "An older model's boot loader");
    Settle();
    auto* box = form->findChild<lintor::frmmsgbox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->promptLabel->text(), "An older model's boot loader");
    fake.Post(DVLC_FW_OPEN_COMM_PORT, PASS_OK);
    Settle();
    EXPECT_EQ(form->UpdateState, kStateDownload) << "the dialog goes on beneath the box";
    box->command1[0]->click();
    EXPECT_TRUE(box->isHidden());
}

}  // namespace
}  // namespace firmware

namespace firmware {
namespace {

// A library without the loader, or none at all, is named with the program.
TEST(FirmwareBindingTest, AMissingLibraryOrFunctionIsReportedForThisProgram) {
    struct Case {
        const char* library;
        std::string expected;
    };
    const Case cases[] = {
        {"/nonexistent/libdevlink.so", "/nonexistent/libdevlink.so cannot be loaded"},
        {FAKE_DEVLINK_JOBS_ONLY, "has no function FW_OpenCommport."},
    };
    for (const Case& c : cases) {
        // Built outside the try block, so the constructor must not throw even for a path that does
        // not exist; the report has to come from the first call.
        FirmwareBinding dll(c.library, Throw);
        try {
            dll.FW_OpenCommport(nullptr, kPort, kUpdateBaud, kOpenDivisor);
            // Reached only if the call returned, which means that no failure was reported.
            ADD_FAILURE() << "bound " << c.library;
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            // A search for a part of the message, because the second case gives no library path in
            // its expected text.
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            EXPECT_NE(message.find("Firmware cannot run without it and will close."), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace firmware
