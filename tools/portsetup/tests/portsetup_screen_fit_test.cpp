// The port setup window on each fake screen of the offscreen platform
// (1024 x 768, 1366 x 768, a scaled laptop's, a netbook's).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScreen>
#include <QTemporaryDir>

#include "testing/qt/qt_test_support.h"
#include "testing/qt/screen_fit.h"
#include "tools/portsetup/lintor_port_setup.h"

namespace {

TEST(PortSetupScreenFit, TheWindowFitsEachScreen) {
    lintor::testing::EnsureApplication();
    for (const char* name : lintor::testing::kFakeScreenNames) {
        QScreen* screen = lintor::testing::FakeScreen(name);
        ASSERT_NE(screen, nullptr) << "run with the fake screens' platform";
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        portsetup::Lintor_port_setup window(folder.path().toStdString());
        window.setScreen(screen);
        window.show();
        lintor::testing::CentreOn(&window, screen);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.screen(), screen);
        const QStringList problems = lintor::testing::FitProblems(&window);
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    }
}

}  // namespace
