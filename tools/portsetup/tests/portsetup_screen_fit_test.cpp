// The port setup window on a 1024 x 768 and a 1366 x 768 screen (fake
// screens of the offscreen platform).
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
    const QList<QScreen*> screens = lintor::testing::FakeScreens();
    ASSERT_EQ(screens.size(), 2) << "run with the fake screens' platform";
    for (QScreen* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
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
