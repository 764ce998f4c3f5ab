// The toolbar's trace switch and the hardware selection's copied pair
// through the real device-link libraries against the tester emulator on a
// pseudo-terminal; the trace file is read back by its layout alone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>

#include "common/button_caption.h"
#include "devlink/files/tests/test_support.h"
#include "lintor/session/library_pair.h"
#include "lintor/main/main_window_life.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/tests/toolbar_test_home.h"
#include "lintor/pages/report_dialogs.h"
#include "testing/qt/qt_test_support.h"
#include "common/gui_time.h"
#include <QPushButton>
#include "lintor/main/toolbar_commands.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/pty/pty.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;
using toolbar_test::WaitUntil;

// The port number the map ties to the emulator's pseudo-terminal; Connect has to open the same
// one.
constexpr int kPort = 7;
// Marks the test's own signals, so that they can be told from other records in the trace file.
constexpr std::uint8_t kTracedSignal = 0x60;
constexpr int kTracedSignals = 3;

// Builds the whole chain in a temporary program folder: libraries installed, port mapped, emulator
// running, window on top. The helpers are used in order: Connect, then TraceSomeSignals, and the
// file is read only after the trace has ended.
class ToolbarE2E : public ::testing::Test {
protected:
    void SetUp() override {
        toolbar_test::UserHome();
        for (const char* name : {"XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) fs::create_directories(qgetenv(name).toStdString());
        testing::EnsureApplication();
        GuiTime::SetScale(toolbar_test::kTestTimeScale);
        // The built new pair in its folder, then chosen as the hardware selection does.
        const fs::path program = folder_.Path();
        fs::create_directories(program / "new_dlls");
        fs::create_directories(program / kResultsFolder);
        for (const char* library : kPairLibraries)
            fs::copy_file(fs::path(LINTOR_NEW_DLLS) / library, program / "new_dlls" / library);
        // The returned value is an error, so false means installed. This has to come before the
        // binding below, which loads libdevlink.so from the program folder itself and not from
        // new_dlls.
        ASSERT_FALSE(InstallLibraryPair(program, kGenerationNewer));
        // The map must be in place before Connect asks for the port.
        map_.Map(kPort, tester_.SlavePath());
        tester_.Start();
        binding_ = std::make_unique<DevLinkBinding>((program / "libdevlink.so").string());
        dll_ = std::make_unique<Test_Dll>(*binding_);
        window_ = std::make_unique<MdiFormLintor>(*dll_);
        window_->SetProgramDir(QString::fromStdString(program.string()));
        commands_ = window_->toolbarCommands;
        trace_ = QString::fromStdString((program / kResultsFolder / "line.QDV").string());
        commands_->chooseTraceFile = [this](QString* path) {
            *path = trace_;
            return true;
        };
    }
    void TearDown() override {
        // The window refers to the link object, so it goes first, while the link and its binding
        // still exist. The time scale is shared by the whole process and is put back afterwards.
        window_.reset();
        GuiTime::SetScale(1.0);
    }

    // The request is made from inside the wait, and the result tells whether the answer came. It
    // says nothing about success, which callers read from PassA.
    WaitEnd Wait(int job, const std::function<void()>& call) {
        return window_->WaitForJob({job, false, kLimitMs}, call);
    }
    void Connect() {
        window_->StartTestThread();
        ASSERT_EQ(Wait(DVLC_DLL_VERSION, [&] { dll_->Dll().RequestDLLVersion(); }), WaitEnd::Answered);
        ASSERT_EQ(Wait(DVLC_OPEN_COMM_PORT, [&] { dll_->Dll().RequestOpenCommport(kPort); }), WaitEnd::Answered);
        // An answered request may still have failed, so the result is checked too, with the link's
        // text shown on failure.
        ASSERT_EQ(dll_->PassA, PASS_OK) << dll_->StringA();
        window_->State().SerialLinkOpen = true;  // as the connection sequence sets it
    }
    void TraceSomeSignals() {
        ASSERT_EQ(Wait(DVLC_TRACE_ON, [&] { ToolbarButton(kToolTrace)->click(); }), WaitEnd::Answered);
        ASSERT_EQ(dll_->PassA, PASS_OK);
        // The last payload byte counts 0, 1, 2, which lets the reader of the file check the order
        // as well as the number.
        for (std::uint8_t i = 0; i < kTracedSignals; ++i)
            tester_.Link().SendTraceSignal(kTracedSignal, emulator::Bytes{0x02, 0x01, i});
        // The line detection's answer comes after the signals sent before it.
        window_->State().LineDetected = false;
        ASSERT_EQ(window_->WaitForJob({DVLC_DETECTED_LINE, true, kLimitMs}, [&] { dll_->Dll().DetectLine(); }),
                  WaitEnd::Answered);
    }
    // Reads the file from disk without the window's help. It holds only for a finished trace, so
    // callers wait for the trace-off answer or the end of the link first.
    void ExpectTheSignalsInTheTraceFile() {
        const auto file = devlink::testing::ReadBytes(trace_.toStdString());
        const auto view = devlink::testing::ParseTrace(file);
        ASSERT_EQ(view.error, "") << "bytes: " << file.size();
        int traced = 0;
        for (std::uint64_t start : view.recordStarts) {
            // Byte 16 of a record holds the signal's number. Records of other traffic, such as the
            // line detection, are passed over.
            if (file[start + 16] != kTracedSignal) continue;
            // Byte 22 is the last of the three payload bytes sent, so the first match must hold 0,
            // the second 1 and the third 2.
            EXPECT_EQ(file[start + 22], traced) << "in the order sent";
            ++traced;
        }
        // Catches signals missing at the end, which the order check alone would not notice.
        EXPECT_EQ(traced, kTracedSignals);
    }
    QPushButton* ToolbarButton(int index) { return window_->toolbar.BtnEnh1[static_cast<std::size_t>(index)]; }

    static constexpr int kLimitMs = 1000000;  // scaled: 10 s
    testing_pty::TempFolder folder_;
    testing_pty::PortMapFolder map_;
    emulator::TesterEmulator tester_;
    // Members are destroyed in reverse order, so the binding, declared before the link object and
    // the window, outlives both.
    std::unique_ptr<DevLinkBinding> binding_;
    std::unique_ptr<Test_Dll> dll_;
    std::unique_ptr<MdiFormLintor> window_;
    ToolbarCommands* commands_ = nullptr;
    QString trace_;
};

TEST_F(ToolbarE2E, TheCopiedPairConnectsAndTraceOnOffLeavesAReadableFile) {
    Connect();
    TraceSomeSignals();
    EXPECT_EQ(CaptionOf(ToolbarButton(kToolTrace)), "Trace Off");
    // Waiting for the answer matters: only then is the file complete enough to be read back.
    ASSERT_EQ(Wait(DVLC_TRACE_OFF, [&] { ToolbarButton(kToolTrace)->click(); }), WaitEnd::Answered);
    EXPECT_EQ(dll_->PassA, PASS_OK);
    EXPECT_FALSE(commands_->Tracing);
    ExpectTheSignalsInTheTraceFile();
}

// Trace-off is never clicked here; starting a new session has to end the trace itself and leave
// the same readable file.
TEST_F(ToolbarE2E, NewDuringATraceLeavesAReadableFile) {
    auto* life = new MainWindowLife(*window_, QString::fromStdString(folder_.Path().string()),
                                    {QString::fromStdString((folder_.Path() / "desk").string()),
                                     QString::fromStdString((folder_.Path() / "apps").string())});
    life->holdScreenSaver = false;
    Connect();
    TraceSomeSignals();
    life->StartNewSession();
    // The link ends after StartNewSession has returned, so the file is read only when its thread
    // is reported as stopped.
    ASSERT_TRUE(WaitUntil([&] { return !dll_->TestThreadStarted; }, 10000)) << "the link ended";
    EXPECT_FALSE(commands_->Tracing);
    ExpectTheSignalsInTheTraceFile();
}

}  // namespace
}  // namespace lintor
