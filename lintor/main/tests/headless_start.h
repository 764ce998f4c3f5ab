#pragma once
// One start of the main window, headless over the fake device link, with
// HOME, the XDG folders and the program folder of its own: a test makes as
// many as it has cases. Every message box that comes up is answered with its
// first button and kept as "title: prompt".
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "lintor/main/main_window_life.h"
#include "lintor/main/mdi_form_lintor.h"
#include "testing/fake_devlink/fake_devlink.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {

class HeadlessStart {
public:
    static constexpr double kTimeScale = 0.01;
    static constexpr int kBoxPollMs = 5;
    static constexpr int kStartLimitMs = 30000;  // only a fault comes near it

    HeadlessStart() {
        testing::EnsureApplication();
        GuiTime::SetScale(kTimeScale);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            ::setenv(name, Home(QString(name).toLower()).toLocal8Bit().constData(), 1);
        ::setenv("HOME", home_.path().toLocal8Bit().constData(), 1);
        QDir(program_.path()).mkpath("dat");
        handle_ = ::dlopen(FAKE_DEVLINK, RTLD_NOW | RTLD_LOCAL);
        reset_ = reinterpret_cast<FakeDevlink_ResetFn>(::dlsym(handle_, "FakeDevlink_Reset"));
        reset_();
        boxes_.setInterval(kBoxPollMs);
        QObject::connect(&boxes_, &QTimer::timeout, [this] { AnswerBox(); });
        boxes_.start();
    }
    ~HeadlessStart() {
        window.reset();
        reset_();
        ::dlclose(handle_);
        GuiTime::SetScale(1.0);
    }

    QString Home(const QString& relative) const { return QDir(home_.path()).filePath(relative); }
    QString Program(const QString& relative) const { return QDir(program_.path()).filePath(relative); }

    // Makes the window (as the program does before its start) without starting it.
    void Make() {
        window = std::make_unique<MdiFormLintor>(dll_);
        window->SetProgramDir(program_.path());
        life = new MainWindowLife(*window, program_.path(), {Program("desk"), Program("apps")});
        life->showHardwareSelection = [this](QWidget* owner) {
            if (chooseHardware) chooseHardware(owner);
        };
        life->holdScreenSaver = false;  // the tests leave the session bus alone
    }
    // Loads and shows the window and waits until the start is done, up to
    // its desktop entries after the first paint; how long that took.
    std::chrono::milliseconds Start() {
        if (!window) Make();
        QElapsedTimer clock;
        clock.start();
        life->Load();
        window->show();
        const QDir desktop(Program("desk"));
        while (desktop.entryList(QDir::Files).isEmpty() && clock.elapsed() < kStartLimitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, kBoxPollMs);
        return std::chrono::milliseconds(clock.elapsed());
    }
    // Runs the event loop for a moment: what was posted is shown and answered.
    void Settle(int ms = 100) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, kBoxPollMs);
    }

    std::unique_ptr<MdiFormLintor> window;
    MainWindowLife* life = nullptr;  // a child of the window
    std::function<void(QWidget* owner)> chooseHardware;
    QStringList boxes;  // "title: prompt" of each message box shown

private:
    void AnswerBox() {
        auto* box = qobject_cast<frmmsgbox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;  // an answered box is hidden at once
        boxes << box->windowTitle() + ": " + box->promptLabel->text();
        box->command1[0]->click();
    }

    QTemporaryDir home_, program_;
    void* handle_ = nullptr;
    FakeDevlink_ResetFn reset_ = nullptr;
    DevLinkBinding binding_{FAKE_DEVLINK};
    Test_Dll dll_{binding_};
    QTimer boxes_;
};

}  // namespace lintor
