// The launcher run as its own process in a temporary folder, with stub
// programs that record how they were started and a stub xdg-open first on
// PATH.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testing/pty/pty.h"
#include "testing/tool_process/tool_process.h"

namespace fs = std::filesystem;
using tool_process::ReadRecord;
using tool_process::WaitForRecordLines;

namespace {

constexpr int kWaitMs = 5000;
// How long a case that must open nothing waits for a late start.
constexpr int kNothingStartsMs = 200;
// A name that a shell would split, chain and expand.
constexpr char kShellName[] = "a; b $(touch pwned)";

enum class Opened { Nothing, Program, Document };

struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> settingsFile;  // CorvaneRun.ini's bytes
    std::string program;                       // a stub program made in the folder
    std::string document;                      // a plain file made in the folder
    int exitStatus;
    Opened opened;
    std::string record;  // what the started stub recorded
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLong(256, 'x');

const LaunchCase kCases[] = {
    {"ProgramOnTheCommandLine", {"Firmware"}, std::nullopt, "Firmware", "", 0, Opened::Program, "0\n"},
    {"SettingsLineWithLineFeed", {}, "Firmware\nLintor\n", "Firmware", "", 0, Opened::Program, "0\n"},
    {"SettingsLineWithoutLineFeed", {}, "Firmware", "Firmware", "", 0, Opened::Program, "0\n"},
    {"SettingsLineWithCrLf", {}, "Firmware\r\nLintor\r\n", "Firmware", "", 0, Opened::Program, "0\n"},
    {"NoSettingsFile", {}, std::nullopt, "Firmware", "", 255, Opened::Nothing, ""},
    {"EmptySettingsFile", {}, "", "Firmware", "", 254, Opened::Nothing, ""},
    {"DocumentGoesToTheOpener", {"report.LNT"}, std::nullopt, "", "report.LNT", 0, Opened::Document,
     "1 <report.LNT>\n"},
    {"DocumentWithBlanksIsOneArgument", {"my", "report.LNT"}, std::nullopt, "", "my report.LNT", 0,
     Opened::Document, "1 <my report.LNT>\n"},
    {"ShellCharactersInAProgramName", {"a;", "b", "$(touch", "pwned)"}, std::nullopt, kShellName, "", 0,
     Opened::Program, "0\n"},
    {"ShellCharactersInADocumentName", {}, std::string(kShellName) + "\n", "", kShellName, 0, Opened::Document,
     std::string("1 <") + kShellName + ">\n"},
    {"TargetOverItsLimit", {kLong}, std::nullopt, "", "", 253, Opened::Nothing, ""},
    // A name that begins with '-' reaches the opener as a path, never as an option.
    {"DashDocumentAfterTheEndOfOptions", {"--", "-report.LNT"}, std::nullopt, "", "-report.LNT", 0,
     Opened::Document, "1 <./-report.LNT>\n"},
    {"DashDocumentInTheSettingsFile", {}, "-report.LNT\n", "", "-report.LNT", 0, Opened::Document,
     "1 <./-report.LNT>\n"},
    {"DashProgramAfterTheEndOfOptions", {"--", "-prog"}, std::nullopt, "-prog", "", 0, Opened::Program, "0\n"},
};

class LauncherTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LauncherTest, OpensWhatItIsGiven) {
    const LaunchCase& c = GetParam();
    testing_pty::TempFolder folder;
    const fs::path bin = folder.Path() / "bin";
    fs::create_directory(bin);
    const fs::path programRecord = folder.Path() / "program.txt";
    const fs::path openerRecord = folder.Path() / "opener.txt";
    tool_process::WriteRecordingStub(bin / "xdg-open", openerRecord);
    if (!c.program.empty()) tool_process::WriteRecordingStub(folder.Path() / c.program, programRecord);
    if (!c.document.empty()) std::ofstream(folder.Path() / c.document) << "text\n";
    if (c.settingsFile) std::ofstream(folder.Path() / "CorvaneRun.ini", std::ios::binary) << *c.settingsFile;

    QStringList arguments;
    for (const auto& a : c.arguments) arguments << QString::fromStdString(a);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QString::fromStdString(bin.string()) + ":" + environment.value("PATH"));
    const auto run = tool_process::RunTool(LAUNCHER_PROGRAM, arguments, folder.Path(), environment);
    EXPECT_EQ(run.exitCode, c.exitStatus) << run.standardError.toStdString();

    switch (c.opened) {
    case Opened::Nothing:
        QThread::msleep(kNothingStartsMs);
        break;
    case Opened::Program:
        ASSERT_TRUE(WaitForRecordLines(programRecord, 1, kWaitMs));
        EXPECT_EQ(ReadRecord(programRecord), c.record);
        break;
    case Opened::Document:
        ASSERT_TRUE(WaitForRecordLines(openerRecord, 1, kWaitMs));
        EXPECT_EQ(ReadRecord(openerRecord), c.record);
        break;
    }
    EXPECT_EQ(fs::exists(programRecord), c.opened == Opened::Program);
    EXPECT_EQ(fs::exists(openerRecord), c.opened == Opened::Document);
    EXPECT_FALSE(fs::exists(folder.Path() / "pwned")) << "a shell ran the target";
    if (c.settingsFile) {
        EXPECT_EQ(ReadRecord(folder.Path() / "CorvaneRun.ini"), *c.settingsFile);
    }
}

// A folder by the settings file's name is no settings file, not an
// unreadable one.
TEST(LauncherSettingsFile, FolderCountsAsNoSettingsFile) {
    testing_pty::TempFolder folder;
    fs::create_directory(folder.Path() / "CorvaneRun.ini");
    const auto run = tool_process::RunTool(LAUNCHER_PROGRAM, {}, folder.Path(),
                                            QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.exitCode, 255) << run.standardError.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, LauncherTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
