#pragma once
// The main window's life from load to unload: the start in its order, the
// first activation, the closing question and the ordered shutdown, New and
// the window's timers. It watches the window's events, so the window class
// itself keeps to results and waits.
#include <QObject>
#include <QShortcut>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "lintor/desktop/desktop_shortcuts.h"
#include "lintor/desktop/screen_saver.h"
#include "lintor/runs/watched_pause.h"
#include "lintor/desktop/wave_player.h"

namespace lintor {

class MdiFormLintor;
class UserSettingsFile;

inline constexpr int kTimer4IntervalMs = 250;
inline constexpr int kTimer5IntervalMs = 200;
inline constexpr int kTimer6IntervalMs = 30000;
inline constexpr int kTimer7IntervalMs = 1000;
inline constexpr int kTimerThreadIntervalMs = 200;
inline constexpr int kNewSessionDelayMs = 100;
inline constexpr const char* kTextureFile = "Images/texture.jpg";
inline constexpr const char* kTexture2File = "Images/texture2.jpg";

class MainWindowLife : public QObject {
    Q_OBJECT
public:
    MainWindowLife(MdiFormLintor& window, const QString& programDir, const ShortcutFolders& shortcutFolders);
    ~MainWindowLife() override;

    // The load of the window, in its order (the defaults and the message
    // table were read before the window was made). What the first paint
    // does not need follows the first activation, in a slice of its own.
    void Load();
    // The connection sequence that New starts.
    std::function<void()> ConnectHandheld;
    // The hardware selection, shown at the first activation while none is stored.
    std::function<void(QWidget* owner)> showHardwareSelection;

    void MnuNew_Click();
    void StartNewSession();
    // Plays a file below the program folder.
    void PlayWaveFile(const QString& relativePath);

    QString AnalyserPath;
    QString VersionText;
    QString HWType;  // Software/HWtype at the first activation
    bool FirstStart = false;  // the settings had no version
    bool ToolbarShown = true;
    bool Activated = false;
    // The page runs' pause before their next request, counted down by Timer7
    // in its own steps.
    WatchedPause& PauseMs;

    // Timer4 runs while a toolbar caption blinks, Timer7 while there is a
    // pause to count down: with nothing to do the window does not wake.
    QTimer Timer4, Timer5, Timer6, Timer7, timer_thread;
    QShortcut* HelpKey = nullptr;
    WavePlayer sound;
    ScreenSaverInhibit screenSaver;
    bool holdScreenSaver = true;  // false: the session bus is left alone

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FirstActivation();
    void AfterFirstPaint();
    bool QueryUnload();
    void Unload();
    void Timer4Tick();
    void Timer5Tick();
    void Timer7Tick();
    bool CaptionBlinks() const;
    void StartTimer(QTimer& timer);
    void ShowToolbarSetting();
    void ApplyBackgrounds();
    // Frame and title bar inside the screen's available area, at its top,
    // centred across it (on any screen, small or large).
    void PlaceOnScreen();
    void EnableAnalyserButton();

    MdiFormLintor& window_;
    QString programDir_;
    ShortcutFolders shortcutFolders_;
    bool blinkOn_ = false;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool placedInFrame_ = false;  // placed once the desktop's frame was known
    // The first activation, and after it the start's parts that nothing on
    // the screen waits for (the desktop shortcuts and the screen saver
    // hold), each run in a slice of the window's own after the first paint.
    bool activationQueued_ = false;
    UserSettingsFile* startSettings_ = nullptr;  // what the start changed, written after the first paint
};

}  // namespace lintor
