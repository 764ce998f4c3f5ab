#pragma once
// FormFirmWare, the Firmware program's one dialog: it opens the handheld's
// boot loader through the device link's firmware loader, downloads
// firmware.bin of the program folder, starts the new firmware and shows the
// progress, or an error value and a dialog ready to start again. The
// loader's result messages arrive as events on the dialog's thread.
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <array>
#include <cstdint>
#include <string>

#include "firmware/firmware_binding.h"
#include "firmware/update_steps.h"
#include "platform/message_sink.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace firmware {

inline constexpr const char* kFirmwareTitle = "Firmware Updater";

inline constexpr int kInstructionPages = 3;
// The wait between the start command and the closing of the loader.
inline constexpr int kStartSettleMs = 2000;
inline constexpr int kActivityTickMs = 10;
// Both bars count percent.
inline constexpr int kProgressMax = 100;
inline constexpr const char* kFirmwareFileName = "firmware.bin";
inline constexpr const char* kBackgroundPicture = "Images/texture.jpg";
// The instruction pictures, page 1 to 3.
inline constexpr std::array<const char*, kInstructionPages> kInstructionPictures = {
    "Images/firmware_step1.jpg", "Images/firmware_step2.jpg", "Images/firmware_step3.jpg"};

// A message the device link posted to the dialog's sink.
class LoaderMessageEvent : public QEvent {
public:
    static const QEvent::Type kType;
    LoaderMessageEvent(std::uint32_t msg, std::uintptr_t w, std::intptr_t l)
        : QEvent(kType), message(msg), wParam(w), lParam(l) {}
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

class FormFirmWare : public QDialog {
    Q_OBJECT
public:
    // `programDir` holds firmware.bin and Images/.
    FormFirmWare(FirmwareBinding& dll, const QString& programDir, QWidget* parent = nullptr);
    ~FormFirmWare() override;

    // The port from the defaults file; the rest of Load needs no file.
    void Load(int comPort);
    // The check of every activation: without a readable firmware file the
    // dialog says so and unloads.
    void Form_Activate();
    const MessageSink* Sink() const { return &sink_; }

    // Fields of the update.
    std::string UpdateState;
    std::int32_t UpdatePort = 0;
    std::int32_t UpdateBaud = 0;
    QString FirmwareFile;
    QString GoCaption;
    // How the port of the running update is named (platform::ComPortLabel),
    // taken when it starts: its device, or the default one without a link.
    std::string PortLabel;
    int InstructionPage = 1;
    // A download was under way and did not complete: the handheld may hold
    // part of an image until an update completes.
    bool ImageIncomplete = false;

    // Controls, named as the dialog names them.
    QPushButton* CommandGo = nullptr;
    QPushButton* BtnEnh1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    std::array<QLabel*, kInstructionPages> Picture1{};
    QPushButton* ButtonPrevious = nullptr;
    QPushButton* ButtonNext = nullptr;
    QGroupBox* Frame1 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    std::array<QLabel*, 2> Label1{};  // (0) completed, (1) in progress
    QLabel* LabelIncomplete = nullptr;  // shown while ImageIncomplete
    QLabel* LabelPort = nullptr;        // the connection step: the port and its device
    QTimer Timer1;
    QTimer Timer2;

    void CommandGo_Click();
    void ButtonNext_Click();
    void ButtonPrevious_Click();
    // Advances the update on a record that belongs to the current step.
    void LntEvent(const LoaderRecord& record);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the dialog like any other way out.
    void reject() override { close(); }

private:
    void BuildControls();
    void InitUpdater(int comPort);
    void StartUpdate();
    void AbortUpdate();
    void ShowInstructionPage();
    void SetUpdateState(std::string_view state) { UpdateState = state; }
    void ClearUpdateState() { UpdateState = kStateNull; }
    void EndUpdateSession();
    void ShowUpdateError(int value, std::string_view cause = {});
    // Shows the status of an update that stopped; call when it ends.
    void ShowIncompleteStatus();
    void HideProgress();
    void SetGoLook(bool running);
    void delay(int ms);
    void OnResultMessage(std::uintptr_t command);
    void Timer1_Timer();
    void Unload();
    static void PostLoaderMessage(void* context, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    FirmwareBinding& dll_;
    QString programDir_;
    MessageSink sink_;
    bool loaderOpen_ = false;
    bool incompleteBeforeDownload_ = false;  // ImageIncomplete when the running download began
    bool unloaded_ = false;  // closing, or about to close
    bool closed_ = false;
};

}  // namespace firmware
