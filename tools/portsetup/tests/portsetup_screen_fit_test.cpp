// The port setup window on each fake screen of the offscreen platform
// (1024 x 768, 1366 x 768, a scaled laptop's, a netbook's), with a port
// listed and with the note that stands for an empty list; its caption fits
// it either way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <filesystem>
#include <fstream>
#include <memory>

#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"
#include "testing/qt/screen_fit.h"
#include "tools/portsetup/lintor_port_setup.h"

namespace {

TEST(PortSetupScreenFit, TheWindowFitsEachScreen) {
    lintor::testing::EnsureApplication();
    testing_pty::TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "dat");
    std::ofstream(folder.Path() / "dat" / "Default.Dat") << "1234\r\ncom1:\r\n";
    testing_pty::PortMapFolder map;
    for (int n = portsetup::kFirstComPort; n <= portsetup::kLastComPort; ++n) {
        map.Map(n, (folder.Path() / ("missing" + std::to_string(n))).string());
    }
    std::unique_ptr<testing_pty::PtyPair> port;
    for (const bool listed : {false, true}) {
        if (listed) {
            port = std::make_unique<testing_pty::PtyPair>();
            map.Map(1, port->SlavePath());
        }
        for (const char* name : lintor::testing::kFakeScreenNames) {
            QScreen* screen = lintor::testing::FakeScreen(name);
            ASSERT_NE(screen, nullptr) << "run with the fake screens' platform";
            SCOPED_TRACE(std::string(name) + (listed ? ", a port listed" : ", no port"));
            portsetup::Lintor_port_setup window(folder.Path());
            ASSERT_TRUE(window.Load());
            ASSERT_EQ(window.NoPortNote->isVisibleTo(&window), !listed);
            window.setScreen(screen);
            window.show();
            lintor::testing::CentreOn(&window, screen);
            QCoreApplication::processEvents();
            EXPECT_EQ(window.screen(), screen);
            const QStringList problems = lintor::testing::FitProblems(&window);
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
            EXPECT_TRUE(lintor::testing::CaptionFits(window.windowTitle(), window.width())) << window.width();
        }
    }
}

}  // namespace
