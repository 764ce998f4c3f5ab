#pragma once
// The end-to-end fixture of the main window: the real device-link pair
// (copied into a program folder of its own, as the program loads it)
// against the tester emulator on a pseudo-terminal. HOME and the XDG
// folders are temporary; every GUI wait runs on a shortened time scale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "lintor/main/connection_sequence.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/main_window_life.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/runs/bert_run.h"
#include "lintor/main/page_runs.h"
#include "lintor/runs/services_rules.h"
#include "lintor/runs/session_questions.h"
#include "lintor/desktop/user_settings.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {

using emulator::TesterScript;
using emulator::Verdict;

// 10 s for the port open become 2 s: the link comes up well within it even
// on a busy machine.
constexpr double kTimeScale = 0.2;
// For a wait that nothing answers: a time-out phase need not last long.
constexpr double kUnansweredTimeScale = 0.02;
constexpr int kPort = 7;
constexpr int kPortWithoutTester = 250;
constexpr std::uint8_t kSBusInterface = 0;  // the tester's code that reads as line type 1
constexpr std::uint8_t kUInterface = 1;
constexpr std::uint8_t kTestBlockClass = 8;
constexpr std::uint8_t kCallTestType = 8;  // a data call or a bit error test
constexpr std::uint8_t kBreakTestType = 1;
constexpr int kUntabledMessage = -1;  // recorded for a message that is not in the table
constexpr int kSup = kBearerServiceCount + kTeleserviceCount;  // the first supplementary row

// With LINTOR_E2E_SHOTS naming a folder (and DISPLAY an X server), saves
// the screen there as `name`.png, for looking at the windows a test leaves.
inline void ScreenShot(const QString& name) {
    const QString folder = qEnvironmentVariable("LINTOR_E2E_SHOTS");
    if (folder.isEmpty()) return;
    constexpr int kPaintMs = 300;  // windows just shown get painted first
    QElapsedTimer painted;
    painted.start();
    while (painted.elapsed() < kPaintMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QProcess::execute("sh", {"-c", "xwd -root | convert xwd:- \"$0\"", QDir(folder).filePath(name + ".png")});
    // A dialog's own window: the root picture may miss what it draws.
    QProcess::execute("sh", {"-c", "xwd -id \"$(xdotool getactivewindow)\" | convert xwd:- \"$0\"",
                             QDir(folder).filePath(name + "-active.png")});
}

inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// HOME and the XDG folders point into one temporary folder before anything
// reads them; the program folder holds the device-link pair. Its name holds
// a character beyond ASCII, as a user's folder may: paths to and from the
// libraries must stay the file system's own bytes.
inline constexpr const char* kProgramFolderName = "Pr\xC3\xBC" "fung-XXXXXX";
struct Folders {
    Folders() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            ::setenv(name, QDir(home.path()).filePath(QString(name).toLower()).toLocal8Bit().constData(), 1);
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        for (const char* lib : {"libdevlink.so", "libx75port.so"})
            QFile::copy(QDir(LINTOR_NEW_DLLS).filePath(lib), QDir(program.path()).filePath(lib));
    }
    QTemporaryDir home;
    QTemporaryDir program{QDir(QDir::tempPath()).filePath(QString::fromUtf8(kProgramFolderName))};
};
inline Folders& TheFolders() {
    static Folders folders;
    return folders;
}

class LintorEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TheFolders();
        binding_ = new DevLinkBinding(QDir(TheFolders().program.path()).filePath("libdevlink.so").toStdString());
    }
    void SetUp() override {
        testing::EnsureApplication();
        GuiTime::SetScale(kTimeScale);
        UserSettings().clear();
        const QString program = TheFolders().program.path();
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->SetProgramDir(program);
        window_->State().ComPort = kPort;
        life_ = new MainWindowLife(*window_, program, {QDir(program).filePath("desk"), QDir(program).filePath("apps")});
        life_->holdScreenSaver = false;
        life_->showHardwareSelection = [](QWidget*) {};
        connection_ = new ConnectionSequence(*window_, *life_, program);
        connection_->startDetached = [this](const QString& p, const QStringList&, const QString&) {
            started_.push_back(p);
            return true;
        };
        connection_->showMessage = [this](const QString&, int, const QString&) {
            messages_.push_back(kUntabledMessage);
            return answer_;
        };
        showPortMessageBox_ = connection_->showPortMessage;
        connection_->showPortMessage = [this](int entry, int, const QString&) {
            messages_.push_back(entry);
            return answer_;
        };
        window_->PageRunner().playPassSound = [this] { ++passSounds_; };
        window_->Run().hooks.message = [this](int entry, int) {
            messages_.push_back(entry);
            return answer_;
        };
        window_->Pages().line.b1Number = "0123";
        window_->Pages().line.b2Number = "04567";
        window_->show();
        ASSERT_TRUE(WaitUntil([this] { return life_->Activated; }));
    }
    void TearDown() override {
        window_.reset();
        tester_.reset();
        GuiTime::SetScale(1);
    }
    void StartTester(const std::function<void(TesterScript&)>& change = {}) {
        tester_ = std::make_unique<emulator::TesterEmulator>();
        tester_->UpdateScript([&](TesterScript& s) {
            s.line.interfaceCode = kSBusInterface;
            if (change) change(s);
        });
        map_.Map(kPort, tester_->SlavePath());
        tester_->Start();
    }
    // Every wait after the line's detection at kUnansweredTimeScale: for a
    // connection whose later waits nothing answers.
    void ShortenWaitsAfterTheLine() {
        tester_->SetCommandHook([](const emulator::Command& c) {
            if (c.cls == emulator::cls::kConfiguration && c.Kind() == emulator::config::kSetupLine)
                GuiTime::SetScale(kUnansweredTimeScale);  // the line's own wait was set before
            return false;
        });
    }
    // New as the user starts it; true when the sequence ended connected.
    bool Connect() {
        connection_->ConnectHandheld();
        return window_->State().Connected;
    }
    void RunPage(int page) {
        window_->Run().LoadPage(page);
        window_->Run().ClickRunTest();
    }
    void RunLineTest() { RunPage(kLinePage); }
    int Commands(std::uint8_t testType) const {
        int n = 0;
        for (const emulator::Command& c : tester_->Commands())
            if (c.cls == kTestBlockClass && c.Kind() == testType) ++n;
        return n;
    }
    int DataCalls() const { return Commands(kCallTestType); }

    inline static DevLinkBinding* binding_ = nullptr;
    Test_Dll dll_{*binding_};
    testing_pty::PortMapFolder map_;
    std::unique_ptr<emulator::TesterEmulator> tester_;
    std::unique_ptr<MdiFormLintor> window_;
    MainWindowLife* life_ = nullptr;
    ConnectionSequence* connection_ = nullptr;
    // The program's own message 17 box, which the fixture records in place of.
    std::function<int(int, int, const QString&)> showPortMessageBox_;
    std::vector<int> messages_;
    std::vector<QString> started_;
    int answer_ = kAnswerNo;
    int passSounds_ = 0;
};

}  // namespace lintor
