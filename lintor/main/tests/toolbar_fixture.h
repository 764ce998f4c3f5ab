#pragma once
// The main window over the fake device link, headless, with its program
// folder and the user's folders in a temporary place.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>

#include "lintor/common/gui_time.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/pages/report_dialogs.h"
#include "testing/fake_devlink/fake_devlink_library.h"
#include "testing/qt/qt_test_support.h"

namespace lintor::toolbar_test {

inline constexpr double kTestTimeScale = 0.01;

inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// HOME and the XDG folders of this test program, set before Qt reads them.
inline const QTemporaryDir& UserHome() {
    static QTemporaryDir home;
    static const bool set = [] {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            ::setenv(name, QDir(home.path()).filePath(QString(name).toLower()).toLocal8Bit().constData(), 1);
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        return true;
    }();
    (void)set;
    return home;
}

class FakeLinkWindow : public ::testing::Test {
protected:
    void SetUp() override {
        UserHome();
        testing::EnsureApplication();
        GuiTime::SetScale(kTestTimeScale);
        ASSERT_TRUE(QDir(program_.path()).mkpath(kResultsFolder));
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->SetProgramDir(program_.path());
    }
    void TearDown() override {
        fake_.Reset();  // no post may race the window's end
        window_.reset();
        GuiTime::SetScale(1.0);
    }

    QTemporaryDir program_;
    testing_fake_devlink::FakeDevlinkLibrary fake_{FAKE_DEVLINK};
    DevLinkBinding binding_{FAKE_DEVLINK};
    Test_Dll dll_{binding_};
    std::unique_ptr<MdiFormLintor> window_;
};

}  // namespace lintor::toolbar_test
