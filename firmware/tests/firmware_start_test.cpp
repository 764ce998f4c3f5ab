// The Firmware program's start, in this process: the defaults file, the
// firmware file check and the port, with the fake loader as the program
// folder's libdevlink.so.
#include "firmware/firmware_start.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "firmware/form_firmware.h"
#include "common/devlink_by_name.h"
#include "common/gui_time.h"
#include "testing/fake_devlink/fake_firmware.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"

namespace firmware {
namespace {

constexpr double kTestTimeScale = 0.01;

// Plays the user: answers each modal box with its first button and, when
// asked, starts an update once and closes the dialog after the next box.
class User {
public:
    explicit User(bool startUpdate) : startUpdate_(startUpdate) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Act(); });
        timer_.start(1);
    }
    std::vector<QString> titles, prompts;

private:
    void Act() {
        if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box->isVisible()) {
            if (box == answered_) return;
            answered_ = box;
            titles.push_back(box->windowTitle());
            prompts.push_back(box->findChild<QLabel*>("prompt")->text());
            QTest::mouseClick(box->findChild<QPushButton*>("command1_1"), Qt::LeftButton);
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<FormFirmWare*>(w);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            if (startUpdate_ && !started_) {
                started_ = true;
                // Out of this timer, which must stay free to answer the box.
                QTimer::singleShot(0, dialog->CommandGo, &QPushButton::click);
            } else if (startUpdate_ && !prompts.empty()) {
                dialog->close();
            }
        }
    }
    QTimer timer_;
    QWidget* answered_ = nullptr;
    bool startUpdate_;
    bool started_ = false;
};

class FirmwareStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        lintor::testing::EnsureApplication();
        lintor::GuiTime::SetScale(kTestTimeScale);
        ASSERT_TRUE(QFile::link(FAKE_FIRMWARE, program.filePath("libdevlink.so")));
        ASSERT_TRUE(QDir(program.path()).mkpath("dat"));
    }
    void TearDown() override { lintor::GuiTime::SetScale(1.0); }
    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(program.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void WriteDefaults(const char* comLine) {
        QByteArray text = "1234\r\n";
        for (const char* line : {"1,1,1,0,0", "1,1,0,0,0,0", "0,0,0,0,0", "1,1,1", "1,1,1", "1,0,0", "0,1,0",
                                 "0,0,0", "0,0,1", "0,0,1", "0,0,0"})
            text += QByteArray(line) + "\r\n";
        text += QByteArray(comLine) + "\r\n70\r\n110\r\n32\r\n42\r\n-6\r\n6\r\n";
        WriteFile("dat/Default.dat", text);
    }
    testing_pty::PortMapFolder map;  // empty: every port opens its default device
    QTemporaryDir program;
};

TEST_F(FirmwareStartTest, WithoutAFirmwareFileItSaysSoAndEnds) {
    WriteDefaults("com1:");
    User user(false);
    EXPECT_EQ(RunFirmware(QDir(program.path())), 0);
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0], "There is No Firmware file to download, Press ok to exit");
    EXPECT_EQ(user.titles[0], "No Firmware File");
}

TEST_F(FirmwareStartTest, AMissingDefaultsFileIsNamedAndEndsTheProgram) {
    WriteFile(kFirmwareFileName, "image");
    User user(false);
    EXPECT_EQ(RunFirmware(QDir(program.path())), kExitStartFailed);
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_TRUE(user.prompts[0].startsWith("Firmware cannot start:\n")) << user.prompts[0].toStdString();
    EXPECT_TRUE(user.prompts[0].contains(program.filePath(kDefaultsFile))) << user.prompts[0].toStdString();
}

TEST_F(FirmwareStartTest, ComPortEightIsRefusedWithErrorSix) {
    WriteDefaults("com8:");
    WriteFile(kFirmwareFileName, "image");
    User user(true);
    EXPECT_EQ(RunFirmware(QDir(program.path())), 0);
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0], "There has been an Error in the update process\nError Value = 6\n"
                               "Port: COM8 (/dev/ttyS7; no link in the port map)");
    EXPECT_EQ(user.titles[0], "Error");
}

// A library that lacks an export the program calls is named at the start,
// before the dialog can open the port. Found later, it would leave the
// handheld in its boot loader once the loader had found it.
TEST_F(FirmwareStartTest, ALibraryLackingAnExportIsRefusedBeforeThePortOpens) {
    // Held open across the run, so the fake's record of calls outlives the
    // program's own binding.
    void* fake = ::dlopen(FAKE_FIRMWARE_WITHOUT_DOWNLOAD, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(fake, nullptr) << ::dlerror();
    const auto bind = [fake](const char* name) { return ::dlsym(fake, name); };
    reinterpret_cast<FakeFirmware_ResetFn>(bind("FakeFirmware_Reset"))();
    // The handheld's boot loader would answer at once.
    ResultRecord identified{};
    identified.PassA = PASS_OK;
    reinterpret_cast<FakeFirmware_AnswerFn>(bind("FakeFirmware_Answer"))(DVLC_FW_OPEN_COMM_PORT,
                                                                          DVLC_FW_OPEN_COMM_PORT, &identified);
    const QString library = program.filePath("libdevlink.so");
    ASSERT_TRUE(QFile::remove(library));
    ASSERT_TRUE(QFile::link(FAKE_FIRMWARE_WITHOUT_DOWNLOAD, library));
    WriteDefaults("com1:");
    WriteFile(kFirmwareFileName, "image");

    User user(true);
    EXPECT_EQ(RunFirmware(QDir(program.path())), lintor::kExitDevLinkMissing);
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.titles[0], "Device Link Error");
    EXPECT_EQ(user.prompts[0], "The device link library " + library +
                                   " has no function FW_Download. Firmware cannot run without it and will close.");
    char calls[256] = {};
    reinterpret_cast<FakeFirmware_CallsFn>(bind("FakeFirmware_Calls"))(calls, sizeof calls);
    EXPECT_STREQ(calls, "") << "nothing was called, the port was never opened";
    ::dlclose(fake);
}

}  // namespace
}  // namespace firmware
