/*
 * Runs a firmware update from a dialog as a state machine that goes from detecting to download to
 * complete. The loader reports through a plain callback, which posts an event to the dialog;
 * event() passes its command to OnResultMessage, which reads the record and either lets LntEvent
 * advance the state or ends the update through ShowUpdateError. Load has to come before the first
 * update, because it sets the port and the firmware path. Code that resumes after a nested event
 * loop checks unloaded_ to learn whether the dialog has closed meanwhile.
 */
#include "firmware/form_firmware.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "devlink/devlink.h"
#include "common/bgr_color.h"
#include "common/file_access.h"
#include "common/frmmsgbox.h"
#include "common/picture_file.h"
#include "common/gui_time.h"
#include "common/event_handover.h"
#include "platform/port_map.h"

namespace firmware {

// Registered at run time so that the number cannot clash with another custom event type in the
// process.
const QEvent::Type LoaderMessageEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {

constexpr const char* kGoCaption = "Update Handheld Firmware Now!";
constexpr const char* kAbortCaption = "Abort Firmware Update!";
// The start button's text and face colours while idle and while an update runs.
constexpr std::uint32_t kGoText = lintor::kColourGoodText;
constexpr std::uint32_t kGoFace = lintor::kColourPassFace;
constexpr std::uint32_t kAbortText = lintor::kColourOutOfRangeText;
constexpr std::uint32_t kAbortFace = lintor::kColourFailFace;
constexpr const char* kNoFirmwarePrompt = "There is No Firmware file to download, Press ok to exit";
constexpr const char* kNoFirmwareTitle = "No Firmware File";
constexpr const char* kErrorTitle = "Error";

QString ButtonStyle(std::uint32_t text, std::uint32_t face) {
    return QString("QPushButton { color: %1; background-color: %2; font-weight: bold; }")
        .arg(lintor::BgrColor(text).name(), lintor::BgrColor(face).name());
}

}  // namespace

// sink_ carries this dialog as the context pointer, and its address is handed to the loader on
// opening, so the dialog has to outlive an open port.
FormFirmWare::FormFirmWare(FirmwareBinding& dll, const QString& programDir, QWidget* parent)
    : QDialog(parent), dll_(dll), programDir_(programDir), sink_{this, &FormFirmWare::PostLoaderMessage} {
    setObjectName("FormFirmWare");
    setWindowTitle(kFirmwareTitle);
    BuildControls();
    Timer1.setObjectName("Timer1");
    Timer1.setInterval(lintor::GuiTime::Ms(kActivityTickMs));
    connect(&Timer1, &QTimer::timeout, this, &FormFirmWare::Timer1_Timer);
    Timer2.setObjectName("Timer2");
    // Timer2 stops itself at its first timeout, which makes it a one-shot; delay() watches for
    // exactly that.
    connect(&Timer2, &QTimer::timeout, &Timer2, &QTimer::stop);
    connect(CommandGo, &QPushButton::clicked, this, &FormFirmWare::CommandGo_Click);
    connect(BtnEnh1, &QPushButton::clicked, this, &FormFirmWare::close);
    connect(ButtonNext, &QPushButton::clicked, this, &FormFirmWare::ButtonNext_Click);
    connect(ButtonPrevious, &QPushButton::clicked, this, &FormFirmWare::ButtonPrevious_Click);
}

// Covers a dialog destroyed without having been closed; after a close, Unload returns at once.
FormFirmWare::~FormFirmWare() { Unload(); }

void FormFirmWare::Load(int comPort) {
    QPalette background = palette();
    background.setBrush(QPalette::Window, lintor::LoadPicture(QDir(programDir_).filePath(kBackgroundPicture)));
    setPalette(background);
    setAutoFillBackground(true);
    for (int i = 0; i < kInstructionPages; ++i)
        Picture1[i]->setPixmap(lintor::LoadPicture(QDir(programDir_).filePath(kInstructionPictures[i])));
    FirmwareFile = QDir(programDir_).filePath(kFirmwareFileName);
    InitUpdater(comPort);
}

void FormFirmWare::InitUpdater(int comPort) {
    ClearUpdateState();
    UpdatePort = comPort;
    UpdateBaud = kUpdateBaud;
}

// Runs at every activation of the window, not just the first, so a firmware file that disappears
// later is noticed too.
void FormFirmWare::Form_Activate() {
    if (unloaded_ || lintor::CanOpenFile(FirmwareFile.toStdString())) return;
    CommandGo->setEnabled(false);
    unloaded_ = true;  // the box's own activations must not ask again
    lintor::ShowMessage(kNoFirmwarePrompt, lintor::kButtonSetOk, kNoFirmwareTitle, this);
    close();
}

bool FormFirmWare::event(QEvent* e) {
    // Before anything of the event is read: it may come from the loader's thread.
    lintor::MarkEventReceived(e);
    if (e->type() == LoaderMessageEvent::kType) {
        auto* posted = static_cast<LoaderMessageEvent*>(e);
        if (posted->message == RESULT_MESSAGE) OnResultMessage(posted->wParam);
        return true;
    }
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return QDialog::event(e);
}

// May run on the loader's thread, so it touches no widget and only queues an event. postEvent
// takes ownership and the event may be gone once it returns, which is why it is marked beforehand.
void FormFirmWare::PostLoaderMessage(void* context, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam) {
    auto* event = new LoaderMessageEvent(message, wParam, lParam);
    lintor::MarkEventPosted(event);
    QCoreApplication::postEvent(static_cast<FormFirmWare*>(context), event);
}

void FormFirmWare::CommandGo_Click() {
    // The Exit button is hidden exactly while an update runs.
    if (BtnEnh1->isHidden())
        AbortUpdate();
    else
        StartUpdate();
}

// ImageIncomplete is left as it stands: an abort during the download keeps the warning label up,
// while one during detection shows whatever held before.
void FormFirmWare::AbortUpdate() {
    Frame1->hide();
    ClearUpdateState();
    HideProgress();
    EndUpdateSession();
    ShowIncompleteStatus();
}

void FormFirmWare::StartUpdate() {
    BtnEnh1->hide();
    ProgressBar->setValue(0);
    ProgressBar1->setValue(0);
    HideProgress();
    for (QLabel* label : Label1) label->hide();
    InstructionPage = 1;
    ButtonPrevious->hide();
    ButtonNext->show();
    ShowInstructionPage();
    Frame3->show();
    Frame1->show();
    // Saved before SetGoLook puts the abort caption on the button; taken afterwards, the abort
    // caption would be what gets restored.
    GoCaption = CommandGo->text();
    SetGoLook(true);
    PortLabel = platform::ComPortLabel(UpdatePort);
    LabelPort->setText(QString::fromUtf8(kWaitingOnPortText.data(), static_cast<qsizetype>(kWaitingOnPortText.size())) +
                       QFile::decodeName(QByteArray::fromStdString(PortLabel)));
    if (dll_.FW_OpenCommport(&sink_, UpdatePort, kUpdateBaud, kOpenDivisor) != 0) {
        ShowUpdateError(kErrorOpenRefused);
        return;
    }
    // A message posted during the open stays queued until control returns to the event loop, so it
    // finds both the flag and the state already set.
    loaderOpen_ = true;
    SetUpdateState(kStateDetecting);
}

// Pages count from 1. Hiding each button at its end of the range is what keeps InstructionPage
// between 1 and kInstructionPages.
void FormFirmWare::ButtonNext_Click() {
    ++InstructionPage;
    ButtonPrevious->show();
    if (InstructionPage >= kInstructionPages) ButtonNext->hide();
    ShowInstructionPage();
}

void FormFirmWare::ButtonPrevious_Click() {
    --InstructionPage;
    ButtonNext->show();
    if (InstructionPage <= 1) ButtonPrevious->hide();
    ShowInstructionPage();
}

void FormFirmWare::ShowInstructionPage() {
    for (int i = 0; i < kInstructionPages; ++i) Picture1[i]->setVisible(i == InstructionPage - 1);
}

void FormFirmWare::OnResultMessage(std::uintptr_t command) {
    const MessageStep step = StepOfMessage(command, loaderOpen_);
    switch (step) {
        case MessageStep::Drop:
        case MessageStep::Ignore: return;
        case MessageStep::UnknownCommand: ShowUpdateError(kErrorUnknownCommand); return;
        case MessageStep::NotStarted:
        case MessageStep::ReadRecord: break;
    }
    LoaderRecord record;
    // A download that did not start still has its record read, because ErrorCodeB holds the
    // reason. The read's own result goes to the helpers as well, so a refused read is judged
    // there.
    const std::int32_t read = dll_.FW_ReadStructure(UpdatePort, record);
    if (step == MessageStep::NotStarted) {
        // Nothing reached the handheld: what it held before, it still holds.
        if (UpdateState == kStateDownload) ImageIncomplete = incompleteBeforeDownload_;
        const Refusal refusal = RefusalOfRecord(read, record.ErrorCodeB);
        ShowUpdateError(refusal.value, refusal.cause);
        ClearUpdateState();
        return;
    }
    const int error = ErrorOfRecord(read, record.PassA, UpdateState, command);
    if (error == 0) {
        LntEvent(record);
        return;
    }
    // Only a failure record carries a cause worth naming; other errors get an empty one.
    const std::string_view cause =
        error == kErrorFailureRecord ? CauseOfFailure(command, record.ErrorCodeB) : std::string_view{};
    ShowUpdateError(error, cause);
    ClearUpdateState();
}

// Advances the update by one step for each accepted record. A progress record only moves the bar
// while that is enabled, and returns early so that it is not taken for the end of the download.
void FormFirmWare::LntEvent(const LoaderRecord& record) {
    if (record.PassA == PASS_FIRMWARE_PROGRESS && ProgressBar->isEnabled()) {
        ProgressBar->setValue(record.ErrorCodeA);
        return;
    }
    if (UpdateState == kStateDetecting) {
        // The boot loader has answered: the download begins.
        Label1[1]->show();
        ProgressBar->show();
        ProgressBar->setEnabled(true);
        Frame3->hide();
        Frame1->show();
        ProgressBar1->show();
        Timer1.start();
        // A refusal returns before ImageIncomplete is touched, since nothing has been sent by
        // then.
        if (dll_.FW_Download(UpdatePort, FirmwareFile.toStdString()) != 0) {
            ShowUpdateError(kErrorDownloadRefused);
            return;
        }
        SetUpdateState(kStateDownload);
        // Kept so that a download reported as not started can be undone: if the flag was false it
        // goes true below and back to false, and if an earlier broken download had left it true it
        // stays true.
        incompleteBeforeDownload_ = ImageIncomplete;
        ImageIncomplete = true;  // until the download completes
    } else if (UpdateState == kStateDownload) {
        // The download is complete: start the new firmware.
        ImageIncomplete = false;
        ShowIncompleteStatus();
        ProgressBar->setEnabled(false);
        ProgressBar->setValue(kProgressMax);
        // delay() below handles events, and with the Exit button still hidden a click here would
        // count as an abort.
        CommandGo->setEnabled(false);
        // Set before the wait, so that a record arriving during it matches neither branch and
        // starts nothing again.
        SetUpdateState(kStateComplete);
        dll_.FW_Start(UpdatePort);
        delay(kStartSettleMs);
        // The dialog may have been closed during the wait; Unload has then already closed the
        // port.
        if (unloaded_) return;
        Label1[1]->hide();
        Label1[0]->show();
        Timer1.stop();
        // Comes after the timer is stopped, so no later tick moves the bar off its full position.
        ProgressBar1->setValue(kProgressMax);
        EndUpdateSession();
        CommandGo->setEnabled(true);
    }
}

// Common end of a finished, aborted or failed update. Showing the Exit button again also makes the
// next click on CommandGo start an update instead of aborting one.
void FormFirmWare::EndUpdateSession() {
    Frame3->hide();
    dll_.FW_CloseCommport(UpdatePort);
    loaderOpen_ = false;
    BtnEnh1->show();
    SetGoLook(false);
}

// The port is closed and the state cleared before the box goes up, so messages arriving while it
// is open do not continue the failed update.
void FormFirmWare::ShowUpdateError(int value, std::string_view cause) {
    Frame1->hide();
    Frame3->hide();
    ClearUpdateState();
    HideProgress();
    EndUpdateSession();
    ShowIncompleteStatus();
    const std::string port = ErrorNamesPort(value) ? PortLabel : std::string();
    const std::string text = UpdateErrorText(value, cause, port);
    lintor::ShowMessage(QFile::decodeName(QByteArray::fromStdString(text)), lintor::kButtonSetOk, kErrorTitle, this);
}

void FormFirmWare::ShowIncompleteStatus() { LabelIncomplete->setVisible(ImageIncomplete); }

void FormFirmWare::HideProgress() {
    ProgressBar->hide();
    ProgressBar1->hide();
}

void FormFirmWare::SetGoLook(bool running) {
    if (running) {
        CommandGo->setStyleSheet(ButtonStyle(kAbortText, kAbortFace));
        CommandGo->setText(kAbortCaption);
    } else {
        CommandGo->setStyleSheet(ButtonStyle(kGoText, kGoFace));
        // GoCaption is filled by StartUpdate; while it is empty the built-in caption serves.
        CommandGo->setText(GoCaption.isEmpty() ? QString(kGoCaption) : GoCaption);
    }
}

// Waits without freezing the dialog. WaitForMoreEvents sleeps until something happens, and
// Timer2's own timeout is such an event, so the loop wakes and sees the timer inactive.
void FormFirmWare::delay(int ms) {
    Timer2.stop();
    Timer2.setInterval(lintor::GuiTime::Ms(ms));
    Timer2.start();
    // Result messages are handled while it runs; closing the dialog ends it.
    while (Timer2.isActive() && !unloaded_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Timer2.stop();
}

// Shows activity, not measured progress: the bar climbs by one per tick, and the tick after
// kProgressMax returns it to 0.
void FormFirmWare::Timer1_Timer() {
    const int next = ProgressBar1->value() + 1;
    ProgressBar1->setValue(next > kProgressMax ? 0 : next);
}

void FormFirmWare::closeEvent(QCloseEvent* e) {
    Unload();
    e->accept();
}

// Guards on closed_ and not on unloaded_, because Form_Activate sets unloaded_ before closing, and
// the port must still be closed then.
void FormFirmWare::Unload() {
    if (closed_) return;
    closed_ = true;
    unloaded_ = true;
    Timer1.stop();
    dll_.FW_CloseCommport(UpdatePort);
    loaderOpen_ = false;
}

}  // namespace firmware
