#include "lintor/main/main_window_life.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include "common/bgr_color.h"
#include "common/button_caption.h"
#include "common/colours.h"
#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "common/picture_file.h"
#include "common/text_input.h"
#include "lintor/desktop/cursor_blink_rest.h"
#include "lintor/desktop/analyser_path_file.h"
#include "lintor/windows/form_incomming.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/frm_hw_select.h"
#include "lintor/desktop/help_pages.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/review_tests.h"
#include "lintor/main/page_runs.h"
#include "lintor/desktop/registry_settings.h"
#include "lintor/desktop/report_file_type.h"
#include "lintor/runs/session_questions.h"
#include "lintor/session/devlink_binding.h"
#include "lintor/desktop/skin.h"
#include "lintor/desktop/start_settings.h"
#include "lintor/main/toolbar_commands.h"
#include "lintor/pages/report_dialogs.h"
#include "lintor/pages/results_folder.h"
#include "lintor/desktop/user_settings.h"
#include "lintor/windows/window_metrics.h"

namespace lintor {

namespace {
constexpr const char* kSettingsProblemTitle = "Lintor";
constexpr const char* kReportTypeNotRegistered = "the report file type is not registered: ";
constexpr std::uint32_t kBlinkWhite = kColourWhite;
constexpr std::uint32_t kBlinkCyan = kColourCyan;

void SetFace(QPushButton* button, std::uint32_t bgr) {
    if (button == nullptr) return;
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, BgrColor(bgr));
    button->setPalette(palette);
}
}  // namespace

MainWindowLife::MainWindowLife(MdiFormLintor& window, const QString& programDir, const ShortcutFolders& shortcutFolders)
    : QObject(&window),
      PauseMs(window.PageRunner().PauseMs),
      window_(window),
      programDir_(programDir),
      shortcutFolders_(shortcutFolders) {
    AnalyserPath = kAnalyserNotFound;
    showHardwareSelection = [this](QWidget* owner) { frmHWselect(owner, programDir_); };
    Timer4.setInterval(GuiTime::Ms(kTimer4IntervalMs));
    Timer5.setInterval(GuiTime::Ms(kTimer5IntervalMs));
    Timer6.setInterval(GuiTime::Ms(kTimer6IntervalMs));
    Timer7.setInterval(GuiTime::Ms(kTimer7IntervalMs));
    timer_thread.setInterval(GuiTime::Ms(kTimerThreadIntervalMs));
    connect(&Timer4, &QTimer::timeout, this, &MainWindowLife::Timer4Tick);
    connect(&Timer5, &QTimer::timeout, this, &MainWindowLife::Timer5Tick);
    // Timer6 has no tick of its own here: the screen saver inhibit held since
    // the start keeps the desktop awake.
    connect(&Timer7, &QTimer::timeout, this, &MainWindowLife::Timer7Tick);
    connect(&window_, &MdiFormLintor::blinkingCaptionShown, this, [this] { StartTimer(Timer4); });
    // The pause lives in the window, which may outlive this object.
    PauseMs.begun = [life = QPointer<MainWindowLife>(this)] {
        if (life) life->StartTimer(life->Timer7);
    };
    connect(&timer_thread, &QTimer::timeout, this, [this] {
        timer_thread.stop();
        window_.close();
    });
    window_.installEventFilter(this);
    if (window_.MnuNew) connect(window_.MnuNew, &QAction::triggered, this, &MainWindowLife::MnuNew_Click);
    if (window_.MnuExit) connect(window_.MnuExit, &QAction::triggered, &window_, &QWidget::close);
    window_.toolbarCommands->MnuNewClick = [this] { MnuNew_Click(); };
}

MainWindowLife::~MainWindowLife() = default;

void MainWindowLife::Load() {
    HelpKey = new QShortcut(QKeySequence(Qt::Key_F1), &window_);
    HelpKey->setContext(Qt::WindowShortcut);
    connect(HelpKey, &QShortcut::activated, this, [this] {
        if (window_.openHelpRef) window_.openHelpRef(kHelpMain);
    });
    QDir::setCurrent(programDir_);
    ApplyBackgrounds();
    Skin(&window_);
    SkinEveryWindow();
    new CursorBlinkRest(this);  // the text cursor rests while the user leaves the program alone

    VersionText = ProgramVersionText();
    if (const QString problem = PrepareUserSettings(); !problem.isEmpty())
        ShowMessage(problem, kButtonSetOk, kSettingsProblemTitle, &window_);
    // One settings object for what the start reads and writes: a second one
    // made while this one holds changes would write the file at once. This
    // one writes it after the first paint.
    QSettings* settings = startSettings_ = OwnedUserSettings(this);
    FirstStart = StartVersionSettings(*settings, VersionText);
    window_.LoadUserSettings(*settings);
    (void)MakeResultsFolder(QFile::encodeName(programDir_).toStdString());  // a save says why it cannot
    window_.SetMainCaption(MainCaption(VersionText));
    ToolbarShown = StartToolbarSetting(*settings);
    ShowToolbarSetting();
    window_.Run().ClearPages_Restart();
    window_.ShowRunState();
    PlaceOnScreen();
    // Left to itself the settings object writes (and syncs) the file in the
    // first pass of the event loop, before the first paint: it waits for the
    // slice after it instead, or for the end.
    QCoreApplication::removePostedEvents(startSettings_, QEvent::UpdateRequest);
    loaded_ = true;
    Timer4.start();  // its first tick sets the faces, then it stops unless a caption blinks
    Timer6.start();
    if (PauseMs > 0) Timer7.start();
}

void MainWindowLife::StartTimer(QTimer& timer) {
    if (loaded_ && !unloaded_ && !timer.isActive()) timer.start();
}

void MainWindowLife::PlaceOnScreen() {
    const QScreen* screen = window_.screen();
    if (screen == nullptr) return;
    if (window_.isVisible() && !FrameMargins(&window_).isNull()) placedInFrame_ = true;
    const QRect area = screen->availableGeometry();
    PlaceInside(&window_, area, area.top());
}

void MainWindowLife::ApplyBackgrounds() {
    const QDir dir(programDir_);
    auto paint = [](QWidget* widget, const QString& file) {
        if (widget == nullptr) return;
        const QPixmap picture = LoadPicture(file);
        if (picture.isNull()) return;  // a missing picture leaves the colour
        QPalette palette = widget->palette();
        palette.setBrush(QPalette::Window, QBrush(picture));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    };
    paint(window_.centralWidget(), dir.filePath(kTextureFile));
    paint(window_.toolbar.Picture1, dir.filePath(kTexture2File));
}

void MainWindowLife::ShowToolbarSetting() { window_.toolbarCommands->ShowToolbar(ToolbarShown); }

void MainWindowLife::EnableAnalyserButton() {
    window_.Run().AnalyserFound = AnalyserPath != kAnalyserNotFound;
    window_.Run().toolbarEnabled[kToolAnalyser] = window_.Run().AnalyserFound;
    window_.toolbarCommands->AnalyserPath = AnalyserPath;
}

void MainWindowLife::FirstActivation() {
    if (Activated) return;
    Activated = true;
    // Neither file is read back by the program: one that cannot be written
    // is said on standard error, and the start goes on without it.
    if (const std::string problem = RegisterReportType(); !problem.empty())
        ReportToStandardError(kReportTypeNotRegistered + problem);
    AnalyserPath = FindAnalyserPath();
    AnalyserPath.truncate(AnalyserPath.indexOf(QChar('\0')) < 0 ? AnalyserPath.size() : AnalyserPath.indexOf(QChar('\0')));
    if (const std::error_code error = WriteAnalyserPath(programDir_, AnalyserPath)) {
        const std::string file = AnalyserPathFile(programDir_).toStdString();
        ReportToStandardError(CannotWriteText(file, WriteRefusalText(file, error)));
    }
    EnableAnalyserButton();
    // Shown, the window has its frame: place it again so that the frame,
    // title bar included, lies on the screen.
    PlaceOnScreen();
    window_.Run().toolbarEnabled[kToolNew] = true;
    if (window_.FormStartUp && window_.FormStartUp->Frame3) window_.FormStartUp->Frame3->hide();
    window_.ShowRunState();
    // What the user does not see waits for a slice of its own.
    window_.RunInOwnSlice([life = QPointer<MainWindowLife>(this)] {
        if (life) life->AfterFirstPaint();
    });
    auto settings = UserSettings();
    HWType = settings.value("Software/HWtype", QString()).toString();
    if (HWType.isEmpty() && showHardwareSelection) showHardwareSelection(&window_);
}

void MainWindowLife::AfterFirstPaint() {
    if (unloaded_) return;
    if (startSettings_ != nullptr) startSettings_->Save();
    CreateShortcuts(programDir_, shortcutFolders_);
    if (holdScreenSaver) screenSaver.Hold();
}

bool MainWindowLife::QueryUnload() {
    if (window_.isMinimized()) window_.showNormal();
    return QueryCloseOverUnsaved(window_.Run());
}

void MainWindowLife::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    LintorState& state = window_.State();
    window_.toolbarCommands->StopTrace();
    screenSaver.Release();
    window_.ForgetLostLink();
    state.StopTest = true;
    state.AbortAll = true;
    if (HelpKey) HelpKey->setEnabled(false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    window_.Dll().StopTestThread();
    Timer6.stop();
    Timer5.stop();
    Timer4.stop();
    Timer7.stop();
    window_.TimeoutTimer.stop();
    QCoreApplication::processEvents();
    sound.StopWaveFile();
    for (auto& form : window_.IncomingForms)
        if (form) form->close();
}

bool MainWindowLife::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        // The window manager may frame the window only after it is shown:
        // the first placement that knows the frame keeps it on the screen.
        if (Activated && !placedInFrame_ && !FrameMargins(&window_).isNull() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::WindowActivate)) {
            placedInFrame_ = true;
            PlaceOnScreen();
        }
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) {
            // A slice after the first paint: the window shows before this work.
            if (!Activated && !activationQueued_) {
                activationQueued_ = true;
                window_.RunInOwnSlice([life = QPointer<MainWindowLife>(this)] {
                    if (life) life->FirstActivation();
                });
            }
        } else if (event->type() == QEvent::Close) {
            if (!unloaded_ && !QueryUnload()) {
                event->ignore();
                return true;
            }
            Unload();
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowLife::MnuNew_Click() {
    if (window_.isMinimized()) window_.showNormal();
    if (QueryNewOverUnsaved(window_.Run())) StartNewSession();
}

void MainWindowLife::StartNewSession() {
    // The trace is saved before the link goes down, as at unload.
    window_.toolbarCommands->StopTrace();
    RunControl& run = window_.Run();
    for (int b : {kToolAuto, kToolNew, kToolReview, kToolPrint, kToolTrace}) run.toolbarEnabled[b] = true;
    EnableAnalyserButton();
    if (window_.isMinimized()) window_.showNormal();
    run.TestRunning = false;
    if (window_.FormStartUp) window_.FormStartUp->TestActive = false;
    run.FinishTestButtons();
    run.RunPressed = false;
    // The link is closed below: no bit error test stays outstanding for an abort to break.
    run.BertInProgress = false;
    window_.ShowRunState();
    QCoreApplication::processEvents();
    window_.ForgetLostLink();
    window_.State().AbortAll = true;
    Timer5.start();
}

void MainWindowLife::Timer5Tick() {
    Timer5.stop();
    RunControl& run = window_.Run();
    if (run.ReviewMode) window_.ShowView(false);
    window_.Review().Converter().Abandon();
    run.ClearPages_Restart();
    for (int b : {kToolAuto, kToolNew, kToolReview, kToolPrint, kToolTrace}) run.toolbarEnabled[b] = false;
    run.RunTest.enabled = false;
    window_.ShowRunState();
    window_.Dll().StopTestThread();
    window_.delay(kNewSessionDelayMs);
    if (ConnectHandheld) ConnectHandheld();
    QCoreApplication::processEvents();
}

void MainWindowLife::Timer4Tick() {
    blinkOn_ = !blinkOn_;
    auto blink = [this](int button, const char* caption) {
        QPushButton* b = window_.toolbar.BtnEnh1[button];
        if (b == nullptr) return;
        SetFace(b, CaptionOf(b) == caption && blinkOn_ ? kBlinkCyan : kBlinkWhite);
    };
    blink(kToolTrace, kTraceOffCaption);
    blink(kToolReview, kResumeButtonCaption);
    if (!CaptionBlinks()) Timer4.stop();  // every face is white now
}

bool MainWindowLife::CaptionBlinks() const {
    auto reads = [this](int button, const char* caption) {
        const QPushButton* b = window_.toolbar.BtnEnh1[button];
        return b != nullptr && CaptionOf(b) == caption;
    };
    return reads(kToolTrace, kTraceOffCaption) || reads(kToolReview, kResumeButtonCaption);
}

void MainWindowLife::Timer7Tick() {
    if (PauseMs > 0) PauseMs = std::max(0, PauseMs - kTimer7IntervalMs);
    if (PauseMs <= 0) Timer7.stop();
}

void MainWindowLife::PlayWaveFile(const QString& relativePath) {
    sound.PlayWaveFile(QDir(programDir_).filePath(relativePath));
}

}  // namespace lintor
