// The Firmware program's window on each fake screen of the offscreen
// platform (1024 x 768, 1366 x 768, a scaled laptop's, a netbook's), on
// each instruction page and with the update running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <stdexcept>

#include "firmware/form_firmware.h"
#include "common/gui_time.h"
#include "testing/qt/qt_test_support.h"
#include "testing/qt/screen_fit.h"

namespace firmware {
namespace {

// Takes one dialog through its states on the screen named by the parameter and has FitProblems
// look for faults in each: as first shown, after each click of ButtonNext, and after CommandGo.
// The fixture supplies the image file, the binding to the fake library and a test time scale that
// TearDown sets back. Events are processed between a click and its check, so that pending layout
// work is handled before the window is measured.
constexpr double kTestTimeScale = 0.01;
constexpr int kPort = 3;

void Throw(const std::string& message) { throw std::runtime_error(message); }

class FirmwareScreenFit : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        lintor::testing::EnsureApplication();
        lintor::GuiTime::SetScale(kTestTimeScale);
        // The local file object closes, and so flushes, when SetUp returns, before the test body
        // builds the form.
        QFile image(program.filePath(kFirmwareFileName));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write("image");
    }
    void TearDown() override { lintor::GuiTime::SetScale(1.0); }
    void ExpectFits(const QWidget& window) {
        const QStringList problems = lintor::testing::FitProblems(&window);
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    }

    FirmwareBinding dll{FAKE_FIRMWARE, Throw};
    QTemporaryDir program;
};

TEST_P(FirmwareScreenFit, EveryStateOfTheWindowFits) {
    QScreen* screen = lintor::testing::FakeScreen(GetParam());
    ASSERT_NE(screen, nullptr) << "run with the fake screens' platform";
    FormFirmWare form(dll, program.path());
    form.setScreen(screen);
    form.Load(kPort);
    form.show();
    lintor::testing::CentreOn(&form, screen);
    QCoreApplication::processEvents();
    // A fit measured on some other screen would prove nothing, so the form's own screen is checked
    // first.
    EXPECT_EQ(form.screen(), screen);
    ExpectFits(form);
    // The first page was checked above, which leaves kInstructionPages - 1 clicks.
    for (int page = 1; page < kInstructionPages; ++page) {
        SCOPED_TRACE(page);
        form.ButtonNext->click();
        QCoreApplication::processEvents();
        ExpectFits(form);
    }
    form.CommandGo->click();
    QCoreApplication::processEvents();
    ExpectFits(form);
}

INSTANTIATE_TEST_SUITE_P(FakeScreens, FirmwareScreenFit, ::testing::ValuesIn(lintor::testing::kFakeScreenNames),
                         [](const ::testing::TestParamInfo<const char*>& screen) { return std::string(screen.param); });

}  // namespace
}  // namespace firmware
