#pragma once
// The connection sequence that New starts: the device link answers, the
// tester's port opens, the tester finds the line (and synchronises with a U
// interface), the layer checks run and the network is asked whether call
// forwarding is active. The line page's progress frame shows each step; the
// outcome decides the toolbar and whether a test may run.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/button_sets.h"

namespace lintor {

class MdiFormLintor;
class MainWindowLife;
class Test_Dll;

// Messages of the table (their button sets: button_sets.h).
inline constexpr int kMessageNoTesterAnswer = 16;
inline constexpr int kMessagePortRefused = 17;
inline constexpr int kMessageNoLine = 19;
inline constexpr int kMessageForwardingActive = 20;

// After an unanswered forwarding query the running job is broken; the
// break's answer must come within this time.
inline constexpr int kCfiBreakTimeoutMs = 5000;
// Shown when neither the query nor that break got an answer.
inline constexpr const char* kForwardingUnansweredTitle = "No Answer";
inline constexpr const char* kForwardingUnansweredText =
    "The tester did not answer the check for call forwarding,\r\nnor the request to end that check.\r\n"
    "Check the connection to Lintor, then press Retry.";
inline constexpr int kCfiPauseMs = 2000;
inline constexpr int kLayerPauseMs = 50;
inline constexpr int kProgressBlinkMs = 250;
inline constexpr int kUInterfaceLineType = 2;

inline constexpr const char* kCaptionEstablishing = "Establishing Communications with Lintor";
inline constexpr const char* kCaptionCheckingSerial = "Checking serial connection between Lintor and PC.";
inline constexpr const char* kCaptionCheckingNetwork = "Checking Network Connection";
inline constexpr const char* kCaptionSynchronising = "Attempting to Synchronise with U-Interface";
inline constexpr const char* kCaptionCheckingForwarding = "Checking for Call Forwarding";
inline constexpr const char* kBusTypeU = "U-Bus";
inline constexpr const char* kBusTypeS = "S-Bus";

// The program that starts Lintor again after a new hardware choice.
inline constexpr const char* kRestartProgram = "restart";

// The layer 1 or layer 2 check: request, wait without a limit, then a short
// pause. Returns false when AbortAll ended it.
bool RunLayerCheck(MdiFormLintor& window, int job);

// What message 17 adds to its prompt from the device link's refusal: the
// port, the device it maps to and the reason, as "COM3 (/dev/ttyUSB0): Device
// or resource busy" or, for a port without a link in the port map, "COM1
// (/dev/ttyS0; no link in the port map): No such file or directory"; empty
// when the refusal gives no reason.
QString PortRefusalDetail(int comPort, const Test_Dll& refusal);

class ConnectionSequence : public QObject {
    // No signals or slots of its own: a QObject only to live as the window's child.
public:
    // Becomes the connection sequence that `life` starts after New.
    ConnectionSequence(MdiFormLintor& window, MainWindowLife& life, const QString& programDir);

    void ConnectHandheld();
    void showinfo();
    void layers1();
    void layers2();

    // Starts a program that outlives Lintor (StartDetached by default).
    std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)> startDetached;
    // A message that is not in the table (ShowMessage over the window by default).
    std::function<int(const QString& prompt, int buttonSet, const QString& title)> showMessage;
    // A message about the port (16, no answer on it, or 17, refused), with
    // the port and what stands for it under its prompt (ShowTableMessage
    // over the window by default).
    std::function<int(int entry, int buttonSet, const QString& detail)> showPortMessage;

private:
    enum class Outcome { Connected, NoLine, ForwardingUnanswered, Ended };
    Outcome DetectAndCheck();
    void PortNotOpened(bool refused);
    void NoLineFound();
    void ForwardingUnanswered();
    void EndConnected();
    void RestartForHardwareChoice();
    int Ask(int entry, int buttonSet);
    void Captions(const QString& large, const QString& small);
    void EndProgress();
    void Enable(std::initializer_list<int> buttons);

    MdiFormLintor& window_;
    MainWindowLife& life_;
    QString programDir_;
};

}  // namespace lintor
