// --help, --version and an unknown option for every program, each run as its
// own process from a folder of its own, without a display: it answers on the
// right stream with the right status and does nothing else (no window, no
// program started, no file written anywhere in its folders).
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lintor_version.h"
#include "testing/pty/pty.h"
#include "testing/tool_process/tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitUsage = 2;
// How long a case waits for a program that should not have been started.
constexpr int kNothingStartsMs = 200;
constexpr double kTimeScale = 0.05;

enum class Answer { Help, Version, Usage };

struct Case {
    const char* name;  // test name
    const char* program;
    const char* path;
    std::vector<const char*> arguments;
    Answer answer;
};

// Failures name the case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct ProgramUnderTest {
    const char* id;
    const char* program;
    const char* path;
};

const ProgramUnderTest kPrograms[] = {
    {"Lintor", "Lintor", PROGRAM_LINTOR},
    {"Firmware", "Firmware", PROGRAM_FIRMWARE},
    {"launcher", "launcher", PROGRAM_LAUNCHER},
    {"portsetup", "portsetup", PROGRAM_PORTSETUP},
    {"restart", "restart", PROGRAM_RESTART},
    {"TesterEmulator", "lintor-tester-emulator", PROGRAM_LINTOR_TESTER_EMULATOR},
    {"BootEmulator", "lintor-boot-emulator", PROGRAM_LINTOR_BOOT_EMULATOR},
    {"PairCheck", "pair-check", PROGRAM_PAIR_CHECK},
};

std::vector<Case> Cases() {
    static std::vector<std::string> names;  // keeps the names' text alive
    std::vector<Case> cases;
    auto add = [&](const ProgramUnderTest& p, const std::string& what, std::vector<const char*> arguments,
                   Answer answer) {
        names.push_back(std::string(p.id) + what);
        cases.push_back({nullptr, p.program, p.path, std::move(arguments), answer});
    };
    names.reserve(64);
    for (const auto& p : kPrograms) {
        add(p, "Help", {"--help"}, Answer::Help);
        add(p, "Version", {"--version"}, Answer::Version);
        add(p, "UnknownOption", {"--no-such-option"}, Answer::Usage);
    }
    // Arguments that a program does not take are refused like unknown options.
    add(kPrograms[0], "TakesLinkOptionsBesideVersion", {"/T3:255", "/B3:57600", "--version"}, Answer::Version);
    add(kPrograms[0], "RefusesAWordThatIsNoLinkOption", {"report.LNT"}, Answer::Usage);
    add(kPrograms[1], "RefusesAnArgument", {"firmware.bin"}, Answer::Usage);
    add(kPrograms[3], "RefusesAnArgument", {"3"}, Answer::Usage);
    add(kPrograms[4], "RefusesAnArgument", {"now"}, Answer::Usage);
    add(kPrograms[2], "HelpBeforeATarget", {"--help", "Firmware"}, Answer::Help);
    add(kPrograms[2], "UnknownShortOption", {"-x"}, Answer::Usage);
    add(kPrograms[5], "RefusesABadPort", {"--port", "0"}, Answer::Usage);
    add(kPrograms[6], "RefusesAMissingReply", {"--port", "3"}, Answer::Usage);
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
    return cases;
}

// Every file and folder below `root`.
std::set<fs::path> Tree(const fs::path& root) {
    std::set<fs::path> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) entries.insert(e.path());
    return entries;
}

class ProgramCommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramCommandLineTest, AnswersAndDoesNothingElse) {
    const Case& c = GetParam();
    testing_pty::TempFolder folder;
    const fs::path programFolder = folder.Path() / "program";
    const fs::path bin = folder.Path() / "bin";
    for (const char* name : {"program", "bin", "home", "runtime", "ports"}) fs::create_directory(folder.Path() / name);
    const fs::path program = programFolder / c.program;
    fs::copy_file(c.path, program);
    // What a program could start: Lintor of its own folder, the desktop's opener.
    const fs::path starts = folder.Path() / "starts.txt";
    if (std::string(c.program) != "Lintor") tool_process::WriteRecordingStub(programFolder / "Lintor", starts);
    tool_process::WriteRecordingStub(bin / "xdg-open", starts);
    const auto before = Tree(folder.Path());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display a Qt program that made its window first would end at once with an error.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        environment.remove(name);
    }
    environment.insert("HOME", QString::fromStdString((folder.Path() / "home").string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((folder.Path() / "runtime").string()));
    environment.insert("LINTOR_PORTS", QString::fromStdString((folder.Path() / "ports").string()));
    environment.insert("LINTOR_TIME_SCALE", QString::number(kTimeScale));
    environment.insert("PATH", QString::fromStdString(bin.string()) + ":" + environment.value("PATH"));
    QStringList arguments;
    for (const char* a : c.arguments) arguments << a;

    const auto run = tool_process::RunTool(QString::fromStdString(program.string()), arguments, programFolder,
                                            environment);
    ASSERT_FALSE(run.crashed) << run.standardError.toStdString();
    const QString name = QString::fromLatin1(c.program);
    switch (c.answer) {
    case Answer::Help:
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_TRUE(run.standardOutput.contains("usage", Qt::CaseInsensitive)) << run.standardOutput.toStdString();
        EXPECT_TRUE(run.standardOutput.contains("--version")) << run.standardOutput.toStdString();
        EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
        break;
    case Answer::Version:
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        // The suite's one version, which the main window's caption shows too.
        EXPECT_EQ(run.standardOutput, name + " " + QString::fromStdString(lintor_version::Text()) + "\n");
        EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
        break;
    case Answer::Usage:
        EXPECT_EQ(run.exitCode, kExitUsage) << run.standardError.toStdString();
        EXPECT_TRUE(run.standardOutput.isEmpty()) << run.standardOutput.toStdString();
        EXPECT_TRUE(run.standardError.contains("usage", Qt::CaseInsensitive)) << run.standardError.toStdString();
        break;
    }
    QThread::msleep(kNothingStartsMs);
    EXPECT_FALSE(fs::exists(starts)) << "started: " << tool_process::ReadRecord(starts);
    EXPECT_EQ(Tree(folder.Path()), before) << "the program wrote a file";
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLineTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
