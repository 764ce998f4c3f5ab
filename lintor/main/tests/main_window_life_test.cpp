// The main window from load to unload, headless, over the fake device
// link, with the user's folders in a temporary place.
#include "lintor/main/main_window_life.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdlib>

#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/page_runs.h"
#include "lintor/desktop/cursor_blink_rest.h"
#include "lintor/desktop/startup_files.h"
#include "lintor/main/review_tests.h"
#include "lintor/main/tests/page_entries.h"
#include "lintor/desktop/single_instance.h"
#include "lintor/desktop/user_settings.h"
#include "lintor/pages/report_dialogs.h"
#include "testing/fake_devlink/fake_devlink.h"
#include "testing/qt/paint_recorder.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

constexpr double kTestTimeScale = 0.01;

// HOME and the XDG folders point into one temporary folder before the
// settings store first looks at them.
struct UserFolders {
    UserFolders() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            ::setenv(name, QDir(home.path()).filePath(QString(name).toLower()).toLocal8Bit().constData(), 1);
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    }
    QTemporaryDir home;
};
const UserFolders& Folders() {
    static UserFolders folders;
    return folders;
}
const bool kFoldersSet = (Folders(), true);

QString SettingsPath() { return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("lintor/Lintor.ini"); }

bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class MainWindowLifeTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        GuiTime::SetScale(kTestTimeScale);
        QFile::remove(SettingsPath());
        handle_ = ::dlopen(FAKE_DEVLINK, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr);
        reset_ = reinterpret_cast<FakeDevlink_ResetFn>(::dlsym(handle_, "FakeDevlink_Reset"));
        reset_();
        ASSERT_TRUE(QDir(program_.path()).mkpath("dat"));
        MakeWindow();
    }
    void MakeWindow() {
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->SetProgramDir(program_.path());
        life_ = new MainWindowLife(*window_, program_.path(), {program_.filePath("desk"), program_.filePath("apps")});
        life_->showHardwareSelection = [this](QWidget*) { ++hardwareSelections_; };
        life_->holdScreenSaver = false;  // the tests leave the session bus alone
    }
    void TearDown() override {
        reset_();
        window_.reset();
        ::dlclose(handle_);
        GuiTime::SetScale(1.0);
    }
    void StartAndShow() {
        life_->Load();
        window_->show();
        ASSERT_TRUE(WaitUntil([&] { return life_->Activated; }));
    }

    QTemporaryDir program_;
    void* handle_ = nullptr;
    FakeDevlink_ResetFn reset_ = nullptr;
    DevLinkBinding binding_{FAKE_DEVLINK};
    Test_Dll dll_{binding_};
    std::unique_ptr<MdiFormLintor> window_;
    MainWindowLife* life_ = nullptr;  // a child of the window
    int hardwareSelections_ = 0;
};

// The desktop shortcuts wait until the window is shown and activated.
TEST_F(MainWindowLifeTest, TheShortcutsAreMadeAfterTheFirstActivation) {
    const QDir desktop(program_.filePath("desk"));
    life_->Load();
    EXPECT_TRUE(desktop.entryList(QDir::Files).isEmpty());
    window_->show();
    ASSERT_TRUE(WaitUntil([&] { return !desktop.entryList(QDir::Files).isEmpty(); }));
    EXPECT_TRUE(life_->Activated);
}

TEST_F(MainWindowLifeTest, FirstStartClearsTheSettingsAndAsksForTheHardware) {
    {
        QSettings old(SettingsPath(), QSettings::IniFormat);
        old.setValue("B1 Numbers/1", "0301234");
        old.setValue("Software/HWtype", "2");
        old.setValue("Parameters/ToolBar", "0");
    }
    StartAndShow();
    EXPECT_TRUE(life_->FirstStart);
    EXPECT_EQ(hardwareSelections_, 1);
    EXPECT_EQ(window_->Run().history.B1History[1], "");
    // The version of the reports the program writes ("Version, 2.04").
    EXPECT_EQ(window_->windowTitle(), "Lintor (V2.04-0),  Corvane.");
    EXPECT_TRUE(window_->toolbar.Picture1->isVisible());
    EXPECT_FALSE(window_->MnuNew->isVisible());
    EXPECT_TRUE(window_->Run().toolbarEnabled[kToolNew]);
    EXPECT_FALSE(window_->Run().toolbarEnabled[kToolAnalyser]);
    EXPECT_TRUE(QDir(program_.filePath(kResultsFolder)).exists());
    QFile path(program_.filePath("dat/path.dat"));
    ASSERT_TRUE(path.open(QIODevice::ReadOnly));
    EXPECT_EQ(path.readAll(), "Error\r\n");
    EXPECT_EQ(QSettings(SettingsPath(), QSettings::IniFormat).value("Software/Version").toString(), "2.04-0");
}

// The start's settings wait for the slice after the first paint, so that the
// file's write and sync stay out of the start; a window that is never shown
// writes them at its end.
TEST_F(MainWindowLifeTest, TheStartsSettingsReachTheFileAfterTheFirstPaint) {
    auto written = [] {
        QFile file(SettingsPath());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("2.04-0");
    };
    life_->Load();
    QCoreApplication::processEvents();
    EXPECT_FALSE(written());
    window_->show();
    EXPECT_TRUE(WaitUntil(written));
}

TEST_F(MainWindowLifeTest, TheStartsSettingsReachTheFileWhenTheWindowNeverShows) {
    life_->Load();
    window_.reset();
    QFile file(SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("2.04-0"));
}

// Which file a path names and when it was last written: a replacement is a
// new file.
struct FileIdentity {
    ino_t inode = 0;
    timespec written{};
    bool operator==(const FileIdentity& o) const {
        return inode == o.inode && written.tv_sec == o.written.tv_sec && written.tv_nsec == o.written.tv_nsec;
    }
};
FileIdentity IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim};
}

// A start of the version the store already names has nothing to write: the
// settings file and dat/path.dat are left alone, and with them the flushes
// that stall the window on a busy disk.
TEST_F(MainWindowLifeTest, ALaterStartOfTheSameVersionRewritesNeitherTheSettingsNorPathDat) {
    const QString pathDat = program_.filePath("dat/path.dat");
    StartAndShow();
    window_.reset();  // the first start's writes are all done
    const FileIdentity settings = IdentityOf(SettingsPath()), analyser = IdentityOf(pathDat);
    ASSERT_NE(settings.inode, 0u);
    ASSERT_NE(analyser.inode, 0u);
    MakeWindow();
    StartAndShow();
    EXPECT_FALSE(life_->FirstStart);
    window_.reset();
    EXPECT_TRUE(IdentityOf(SettingsPath()) == settings) << "the settings file was written again";
    EXPECT_TRUE(IdentityOf(pathDat) == analyser) << "dat/path.dat was written again";
}

TEST_F(MainWindowLifeTest, ASettingsFileThatIsAFifoIsSetAsideWithAMessageAndTheStartGoesOn) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsPath()).path()));
    // The FIFO is there before the program starts: the window and its pages
    // are made anew after it.
    window_.reset();
    QFile::remove(SettingsPath());  // the pages wrote it when they were made
    ASSERT_EQ(::mkfifo(SettingsPath().toLocal8Bit().constData(), 0600), 0);
    MakeWindow();
    QString title, prompt;
    testing::AnswerNextMessageBox(&title, &prompt);
    StartAndShow();
    EXPECT_EQ(title, "Lintor");
    EXPECT_TRUE(prompt.contains(SettingsPath() + " cannot be used: not a regular file")) << prompt.toStdString();
    EXPECT_TRUE(life_->FirstStart) << "the session starts with settings of its own";
    EXPECT_TRUE(QFileInfo(SettingsPath()).exists());
    EXPECT_FALSE(QFileInfo(SettingsPath()).isFile()) << "the FIFO is left as it is";
    QFile::remove(SettingsPath());
}

// A stale lock file only stops the writes: the stored hardware generation
// is read all the same, so it is not asked for again.
TEST_F(MainWindowLifeTest, ASettingsLockThatIsAFolderIsSaidAndTheStoredHardwareIsKept) {
    window_.reset();
    QFile::remove(SettingsPath());
    {
        QSettings old(SettingsPath(), QSettings::IniFormat);
        old.setValue("Software/Version", "1.00-0");
        old.setValue("Software/HWtype", "1");
    }
    const QString lock = SettingsPath() + ".lock";
    ASSERT_TRUE(QDir().mkpath(lock));
    const QByteArray stored = [&] {
        QFile file(SettingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    MakeWindow();
    QString title, prompt;
    testing::AnswerNextMessageBox(&title, &prompt);
    StartAndShow();
    window_.reset();
    EXPECT_EQ(title, "Lintor");
    EXPECT_TRUE(prompt.contains(lock + " of the settings cannot be used: not a regular file")) << prompt.toStdString();
    EXPECT_EQ(hardwareSelections_, 0) << "the hardware was asked for again";
    QFile file(SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored) << "the settings file was written";
    EXPECT_TRUE(QFileInfo(lock).isDir());
    QDir(lock).removeRecursively();
}

// A settings file that cannot be read (replaced read: as root, mode bits
// refuse none) is said with the reason before the hardware question.
TEST_F(MainWindowLifeTest, ASettingsFileThatCannotBeReadIsSaidBeforeTheHardwareQuestion) {
    {
        QSettings old(SettingsPath(), QSettings::IniFormat);
        old.setValue("Software/Version", "1.00-0");
    }
    const auto kept = readSettingsFile;
    readSettingsFile = [](const std::string&, std::size_t, platform::FileReadError* error) {
        errno = EACCES;
        *error = platform::FileReadError::CannotOpen;
        return std::optional<std::string>();
    };
    QString title, prompt;
    QString promptWhenAsked = "not asked";
    life_->showHardwareSelection = [&](QWidget*) {
        ++hardwareSelections_;
        promptWhenAsked = prompt;
    };
    testing::AnswerNextMessageBox(&title, &prompt);
    StartAndShow();
    readSettingsFile = kept;
    EXPECT_TRUE(prompt.contains(SettingsPath() + " cannot be used: Permission denied")) << prompt.toStdString();
    EXPECT_EQ(hardwareSelections_, 1);
    EXPECT_EQ(promptWhenAsked, prompt) << "the reason came after the question";
}

TEST_F(MainWindowLifeTest, AStoredHardwareTypeIsNotAskedFor) {
    {
        QSettings old(SettingsPath(), QSettings::IniFormat);
        old.setValue("Software/Version", "1.00-0");
        old.setValue("Software/HWtype", "1");
    }
    StartAndShow();
    EXPECT_FALSE(life_->FirstStart);
    EXPECT_EQ(life_->HWType, "1");
    EXPECT_EQ(hardwareSelections_, 0);
}

TEST_F(MainWindowLifeTest, CancelOverUnsavedResultsKeepsEverythingRunning) {
    StartAndShow();
    window_->StartTestThread();
    window_->Run().ResultsUnsaved = true;
    int asked = 0;
    window_->Run().hooks.message = [&](int entry, int) {
        ++asked;
        EXPECT_EQ(entry, 1);
        return static_cast<int>(kAnswerNo);
    };
    EXPECT_FALSE(window_->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(dll_.TestThreadStarted);
    EXPECT_TRUE(life_->Timer6.isActive());
    EXPECT_FALSE(window_->State().AbortAll);
    EXPECT_TRUE(window_->Run().ResultsUnsaved);
}

TEST_F(MainWindowLifeTest, ClosingStopsTheDeviceLinkAndTheTimersAndEndsEveryWait) {
    StartAndShow();
    window_->StartTestThread();
    EXPECT_TRUE(window_->close());
    EXPECT_FALSE(dll_.TestThreadStarted);
    EXPECT_TRUE(window_->State().AbortAll);
    EXPECT_TRUE(window_->State().StopTest);
    for (QTimer* t : {&life_->Timer4, &life_->Timer5, &life_->Timer6, &life_->Timer7})
        EXPECT_FALSE(t->isActive());
}

TEST_F(MainWindowLifeTest, NewEndsTheRunningWaitAndConnectsFromTimer5) {
    StartAndShow();
    int connects = 0;
    WaitEnd waitEnd = WaitEnd::Answered;
    life_->ConnectHandheld = [&] {
        ++connects;
        EXPECT_FALSE(window_->Run().toolbarEnabled[kToolNew]);
        EXPECT_FALSE(window_->Run().RunTest.enabled);
    };
    QTimer::singleShot(0, life_, &MainWindowLife::MnuNew_Click);
    waitEnd = window_->WaitForJob({DVLC_LAYER1}, nullptr);
    EXPECT_EQ(waitEnd, WaitEnd::Aborted);
    EXPECT_TRUE(WaitUntil([&] { return connects == 1; }));
}

// New starts the session anew: a bit error test it ended is not
// outstanding, so the abort of the next run sends no Break.
TEST_F(MainWindowLifeTest, NewLeavesNoBitErrorTestOutstanding) {
    StartAndShow();
    window_->Run().BertInProgress = true;
    life_->MnuNew_Click();
    EXPECT_FALSE(window_->Run().BertInProgress);
}

TEST_F(MainWindowLifeTest, NewLeavesReviewModeBeforeItConnects) {
    StartAndShow();
    const QString report = QDir(program_.path()).filePath(QString(kResultsFolder) + "/20240131__09-05-03__1.LNT");
    report::ReportPages saved;
    saved.line.b1Number = "0895555555";
    ASSERT_FALSE(report::WriteReport(report.toStdString(), saved, {2024, 1, 31, 9, 5, 3, 0}));
    ASSERT_TRUE(window_->loadandshow(report));
    bool reviewingAtConnect = true;
    life_->ConnectHandheld = [&] { reviewingAtConnect = window_->Run().ReviewMode; };
    life_->MnuNew_Click();
    EXPECT_TRUE(WaitUntil([&] { return !reviewingAtConnect; }));
    EXPECT_NE(window_->Pages().line.b1Number, "0895555555");
}

// A conversion the link will never finish is dropped before New connects,
// so that the next upload is not refused as busy.
TEST_F(MainWindowLifeTest, NewAbandonsAnUnfinishedConversion) {
    StartAndShow();
    Vtm2LntConverter& converter = window_->Review().Converter();
    converter.hooks.convert = [](const std::string&) {};  // the link never sends a record
    converter.RequestUpload("Test 01 used");
    dll_.PassA = PASS_OK;
    dll_.PathBytes = program_.filePath("Test 01 used.VTM").toStdString();
    converter.UploadAnswered();
    ASSERT_TRUE(converter.Busy());
    bool connected = false, busyAtConnect = true;
    life_->ConnectHandheld = [&] {
        connected = true;
        busyAtConnect = converter.Busy();
    };
    life_->MnuNew_Click();
    ASSERT_TRUE(WaitUntil([&] { return connected; }));
    EXPECT_FALSE(busyAtConnect);
}

TEST_F(MainWindowLifeTest, Timer7CountsThePauseDownToZero) {
    StartAndShow();
    window_->PageRunner().PauseMs = 1500;  // as a failed step leaves it (the page runs' pause)
    EXPECT_TRUE(WaitUntil([&] { return window_->PageRunner().PauseMs == 0; }));
}

// With nothing to count or blink, Timer7 and Timer4 do not run; a pause or a
// blinking caption starts them, and they stop once done.
TEST_F(MainWindowLifeTest, Timer4AndTimer7RunOnlyWhileTheyHaveSomethingToDo) {
    StartAndShow();
    EXPECT_FALSE(life_->Timer7.isActive());
    EXPECT_TRUE(WaitUntil([&] { return !life_->Timer4.isActive(); })) << "no caption blinks";

    window_->PageRunner().PauseMs = 2500;
    EXPECT_TRUE(life_->Timer7.isActive());
    EXPECT_TRUE(WaitUntil([&] { return !life_->Timer7.isActive(); }));
    EXPECT_EQ(window_->PageRunner().PauseMs, 0);

    QPushButton* review = window_->toolbar.BtnEnh1[kToolReview];
    const QString reviewCaption = review->text();
    review->setText(kResumeButtonCaption);
    emit window_->blinkingCaptionShown();
    EXPECT_TRUE(life_->Timer4.isActive());
    QSet<QString> faces;
    QObject::connect(&life_->Timer4, &QTimer::timeout, window_.get(),
                     [&] { faces << review->palette().color(QPalette::Button).name(); });
    EXPECT_TRUE(WaitUntil([&] { return faces.size() == 2; })) << "it blinks";
    review->setText(reviewCaption);
    EXPECT_TRUE(WaitUntil([&] { return !life_->Timer4.isActive(); }));
    EXPECT_EQ(review->palette().color(QPalette::Button).name(), "#ffffff");
}

// A short cursor flash time while it exists, so that a test sees many
// blinks in a moment; the earlier time comes back after.
class FastCursorFlash {
public:
    static constexpr int kFlashMs = 40;  // a blink every 20 ms
    FastCursorFlash() { QApplication::setCursorFlashTime(kFlashMs); }
    ~FastCursorFlash() { QApplication::setCursorFlashTime(saved_); }
    FastCursorFlash(const FastCursorFlash&) = delete;
    FastCursorFlash& operator=(const FastCursorFlash&) = delete;

private:
    const int saved_ = QApplication::cursorFlashTime();
};

// The blinking cursor in any entry of the pages (the B1 entry is where New
// leaves the focus) repaints the cursor's few pixels: not the textured
// window, the page and the frames behind the entry, and not the rest of the
// entry. Each entry empty, and holding a number that the focus may select
// whole.
TEST_F(MainWindowLifeTest, TheCursorBlinkInAnyEntryRepaintsOnlyTheCursor) {
    constexpr int kSettleMs = 200;  // what the click, the focus change and the selection repaint
    constexpr int kBlinks = 4;
    const FastCursorFlash fast;
    StartAndShow();
    // The program's own pace from here: the cursor keeps blinking for
    // seconds after the click that puts it in an entry.
    GuiTime::SetScale(1.0);
    QStringList entries;
    testing::ForEachPageEntry(*window_, [&](QLineEdit* entry) {
        entries << entry->objectName();
        for (const char* number : {"", "0101"}) {
            SCOPED_TRACE(entry->objectName().toStdString() + " \"" + number + "\"");
            entry->setText(number);
            entry->clearFocus();
            window_->activateWindow();
            QTest::mouseClick(entry, Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([&] { return entry->hasFocus() && window_->isActiveWindow(); }));
            WaitUntil([] { return false; }, kSettleMs);
            testing::PaintRecorder paints;
            paints.Start();
            ASSERT_TRUE(WaitUntil([&] { return paints.Widgets().value(entry->objectName()).count >= kBlinks; }))
                << "the cursor blinks";
            paints.Stop();
            EXPECT_EQ(paints.Widgets().keys().join(", ").toStdString(), entry->objectName().toStdString())
                << paints.Summary().toStdString();
            const QRect cursor = entry->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            EXPECT_TRUE((paints.Widgets().value(entry->objectName()).region - cursor).isEmpty())
                << "the cursor is " << cursor.width() << "x" << cursor.height() << " at " << cursor.x() << ","
                << cursor.y() << "; painted: " << paints.Summary().toStdString();
        }
    });
    EXPECT_EQ(entries.join(", ").toStdString(), "B1_Number_Entry, B2_Number_Entry, Text1, Text2, usrpattern, Text1");
}

// Left alone for the idle time, the cursor stops blinking and stays shown;
// the next mouse click or key press brings the blinking back at the flash
// time it had, for the idle time again.
TEST_F(MainWindowLifeTest, TheCursorRestsWhileTheUserLeavesTheProgramAlone) {
    constexpr double kRestTimeScale = 0.05;  // the idle time lasts 500 ms
    constexpr int kBlinks = 3;
    constexpr int kQuietFlashes = 10;  // without a blink for this long, the cursor rests
    constexpr double kNotBefore = 0.8;  // of the idle time: a coarse timer may fire a little early
    const FastCursorFlash fast;
    GuiTime::SetScale(kRestTimeScale);
    StartAndShow();
    window_->Run().LoadPage(kLinePage);
    QLineEdit* entry = window_->FormStartUp->B1_Number_Entry;
    entry->clear();
    const int idleMs = GuiTime::Ms(kCursorBlinkIdleMs);
    testing::PaintRecorder paints;
    paints.Start();
    auto blinks = [&] { return paints.Widgets().value(entry->objectName()).count; };
    // Waits until the cursor has not blinked for a while; returns the time of its last blink.
    auto rests = [&](const QElapsedTimer& since) {
        int seen = blinks();
        qint64 lastBlinkMs = since.elapsed(), quietSince = lastBlinkMs;
        EXPECT_TRUE(WaitUntil([&] {
            const qint64 now = since.elapsed();
            if (blinks() != seen) {
                seen = blinks();
                lastBlinkMs = quietSince = now;
            }
            return now - quietSince > kQuietFlashes * FastCursorFlash::kFlashMs / 2;
        })) << "the cursor rests";
        return lastBlinkMs;
    };
    entry->setFocus();  // no key and no click: the cursor rests within the idle time from the load
    QElapsedTimer sinceFocus;
    sinceFocus.start();
    rests(sinceFocus);
    const std::vector<std::pair<const char*, std::function<void()>>> wakes{
        {"a click", [&] { QTest::mouseClick(entry, Qt::LeftButton); }},
        {"a key", [&] { QTest::keyClick(entry, Qt::Key_Shift); }},
    };
    for (const auto& [what, wake] : wakes) {
        SCOPED_TRACE(what);
        const int before = blinks();
        QElapsedTimer sinceWake;
        wake();
        sinceWake.start();
        EXPECT_EQ(QApplication::cursorFlashTime(), FastCursorFlash::kFlashMs);
        ASSERT_TRUE(WaitUntil([&] { return blinks() >= before + kBlinks; })) << "the cursor blinks again";
        EXPECT_GE(rests(sinceWake), kNotBefore * idleMs) << "it blinked for the idle time";
        const QRect cursor = entry->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QImage shown = entry->grab(cursor).toImage();
        const QColor text = entry->palette().color(QPalette::Text);
        bool drawn = false;
        for (int y = 0; y < shown.height() && !drawn; ++y)
            for (int x = 0; x < shown.width() && !drawn; ++x) drawn = shown.pixelColor(x, y) == text;
        EXPECT_TRUE(drawn) << "the resting cursor stays shown";
    }
}

TEST_F(MainWindowLifeTest, AMissingOrUnplayableSoundIsIgnored) {
    QFile bad(program_.filePath("bad.wav"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("RIFF, but not a sound");
    bad.close();
    for (const char* file : {"sounds/none.wav", "bad.wav"}) {
        life_->PlayWaveFile(file);
        EXPECT_EQ(life_->sound.lastPlayed, program_.filePath(file));
        QCoreApplication::processEvents();
    }
    // The test ends once the sound library's own thread has read the file:
    // a process that ends while that thread still reads can crash in the
    // library's clean-up.
    EXPECT_TRUE(WaitUntil([&] { return !life_->sound.Loading(); }));
}

}  // namespace
}  // namespace lintor
