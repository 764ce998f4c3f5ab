// Every program started without a display, each as its own process: the
// programs with windows say so in one line on stderr with what to set and
// end with status 1 (Qt alone would abort); the tools without windows
// (launcher, restart) do their work as before. Nothing is written.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <filesystem>
#include <set>
#include <string>

#include "testing/pty/pty.h"
#include "testing/tool_process/tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitNoDisplay = 1;
constexpr int kWaitMs = 5000;
constexpr double kTimeScale = 0.05;

// Every file and folder below `root`.
std::set<fs::path> Tree(const fs::path& root) {
    std::set<fs::path> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) entries.insert(e.path());
    return entries;
}

struct Display {
    const char* name;
    const char* display;   // DISPLAY, or nothing
    const char* platform;  // QT_QPA_PLATFORM, or nothing
    const char* said;      // what the line says of it
};

const Display kNoDisplays[] = {
    {"unset", nullptr, nullptr, "(neither DISPLAY nor WAYLAND_DISPLAY is set)"},
    {"refused", ":999", nullptr, "(DISPLAY=:999)"},
    {"platform set, no display", nullptr, "xcb", "(neither DISPLAY nor WAYLAND_DISPLAY is set, QT_QPA_PLATFORM=xcb)"},
};

// A program copied into a program folder of its own, run without a display.
class WithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"program", "home", "runtime"}) fs::create_directory(folder_.Path() / name);
    }
    fs::path Program() const { return folder_.Path() / "program"; }
    fs::path Record() const { return folder_.Path() / "starts.txt"; }
    tool_process::ToolRun Run(const char* built, const char* name, const Display& display,
                              const QStringList& arguments = {}) {
        const fs::path program = Program() / name;
        if (!fs::exists(program)) fs::copy_file(built, program);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* unset : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                                  "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            environment.remove(unset);
        if (display.display != nullptr) environment.insert("DISPLAY", display.display);
        if (display.platform != nullptr) environment.insert("QT_QPA_PLATFORM", display.platform);
        environment.insert("HOME", QString::fromStdString((folder_.Path() / "home").string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((folder_.Path() / "runtime").string()));
        environment.insert("LINTOR_TIME_SCALE", QString::number(kTimeScale));
        return tool_process::RunTool(QString::fromStdString(program.string()), arguments, Program(), environment);
    }
    testing_pty::TempFolder folder_;
};

TEST_F(WithoutDisplay, AProgramWithWindowsSaysSoInOneLineAndEndsWithStatus1) {
    const std::pair<const char*, const char*> programs[] = {
        {"Lintor", PROGRAM_LINTOR}, {"Firmware", PROGRAM_FIRMWARE}, {"portsetup", PROGRAM_PORTSETUP}};
    fs::create_directory(Program() / "dat");  // what portsetup looks for first
    for (const auto& [name, built] : programs) {
        for (const Display& display : kNoDisplays) {
            SCOPED_TRACE(std::string(name) + ", display " + display.name);
            Run(built, name, display, {"--version"});  // copied in before the tree is taken
            const auto before = Tree(folder_.Path());
            const auto run = Run(built, name, display);
            EXPECT_FALSE(run.crashed) << run.standardError.toStdString();
            EXPECT_EQ(run.exitCode, kExitNoDisplay);
            EXPECT_TRUE(run.standardOutput.isEmpty()) << run.standardOutput.toStdString();
            EXPECT_EQ(run.standardError, QString(name) + ": no display to show its windows on " + display.said +
                                             "; set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display of "
                                             "your desktop session\n");
            EXPECT_EQ(Tree(folder_.Path()), before) << "the program wrote a file";
        }
    }
}

TEST_F(WithoutDisplay, HelpAndVersionStillAnswer) {
    for (const auto& [name, built] : {std::pair{"Lintor", PROGRAM_LINTOR}, std::pair{"Firmware", PROGRAM_FIRMWARE},
                                      std::pair{"portsetup", PROGRAM_PORTSETUP}}) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(name) + " " + option);
            const auto run = Run(built, name, kNoDisplays[0], {option});
            EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
            EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
        }
    }
}

// The tools without windows need no display and work as before.
TEST_F(WithoutDisplay, TheToolsWithoutWindowsStillDoTheirWork) {
    tool_process::WriteRecordingStub(Program() / "Firmware", Record());
    auto launched = Run(PROGRAM_LAUNCHER, "launcher", kNoDisplays[0], {"Firmware"});
    EXPECT_EQ(launched.exitCode, 0) << launched.standardError.toStdString();
    ASSERT_TRUE(tool_process::WaitForRecordLines(Record(), 1, kWaitMs)) << "the launcher started nothing";

    tool_process::WriteRecordingStub(Program() / "Lintor", Record());
    auto restarted = Run(PROGRAM_RESTART, "restart", kNoDisplays[0]);
    EXPECT_EQ(restarted.exitCode, 0) << restarted.standardError.toStdString();
    EXPECT_TRUE(tool_process::WaitForRecordLines(Record(), 2, kWaitMs)) << "restart started no Lintor";
}

}  // namespace
