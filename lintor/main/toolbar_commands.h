#pragma once
// What the toolbar strip and its menus do: the dispatcher of BtnEnh1(index),
// the toggle between the strip and the menu bar, the D-channel trace switch
// and the start of the analysis program with the trace file.
#include <QObject>
#include <QString>
#include <functional>

namespace lintor {

class MdiFormLintor;

// The analysis program below its install folder, started with the trace file.
inline constexpr const char* kAnalyserProgram = "Tracova(Quadrel)/Dravikmdi";
inline constexpr const char* kAnalyserLaunchTrace = "about to launch Tracova";
inline constexpr int kAnalyserShowCommand = 1;

inline constexpr const char* kToolbarHideCaption = "  Toolbar Hide";
inline constexpr const char* kToolbarShowCaption = "  Toolbar Show";
inline constexpr const char* kToolbarSettingKey = "Parameters/ToolBar";

inline constexpr const char* kTraceFileErrorTitle = "File Error";
inline constexpr const char* kTraceFileErrorText =
    "Error in Opening this File!, This File may be locked by another Application";
// The table's text, then the file and the system's reason on a line of their own.
QString TraceFileErrorText(const QString& path, const QString& why);
inline constexpr const char* kTraceFailedTitle = "Trace Error";
inline constexpr const char* kTraceNotStartedText =
    "The D-channel trace could not be started. Check the connection to Lintor, then try again.";
inline constexpr const char* kTraceNoTesterText =
    "No tester is connected, so there is nothing to trace.\r\nPress New to connect to Lintor, then switch the trace on.";
inline constexpr const char* kTraceNotSavedText = "The D-channel trace could not be saved to:";

class ToolbarCommands : public QObject {
    Q_OBJECT
public:
    explicit ToolbarCommands(MdiFormLintor& window);

    void BtnEnh1_Click(int index);
    void MnuTool_Click();
    // The strip with the menus hidden, or the menus without the strip.
    void ShowToolbar(bool shown);
    bool ToolbarShown() const;
    // Ends a running trace so that its file is saved (unload, New).
    void StopTrace();

    bool Tracing = false;
    QString TraceFile;
    QString LastFile;
    QString AnalyserPath;  // the install folder, or "Error"

    // The commands of the other menus (New's is the main window's life's,
    // Print's the window's own).
    std::function<void()> MnuNewClick;
    std::function<void()> MnuReviewClick;
    std::function<void()> MnuPrintClick;
    // The trace save dialog; true with the chosen path.
    std::function<bool(QString* path)> chooseTraceFile;

private:
    void SwitchTrace();
    void TraceOff();
    void StartAnalyser();
    void TraceAnswered(long long job, bool passed);
    void EnableAnalyserButton();

    MdiFormLintor& window_;
};

}  // namespace lintor
