// The command-line program: it links COM<n> of the port map to its
// pseudo-terminal, prints the link, answers there like a tester, and removes
// the link when it is stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "testing/emulator/tester_wire.h"
#include "testing/emulator/tests/pc_side.h"
#include "testing/pty/pty.h"

// POSIX asks the program to declare this itself. It is handed to posix_spawn so that the child
// inherits the port map folder set in the test's environment.
extern char** environ;

namespace emulator::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPort = 7;

class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, and the read end is closed in
        // the child, which has no use for it.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), LINTOR_TESTER_EMULATOR);
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change from here until the
        // spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed by now, so a read ends when the child exits instead of
        // blocking for ever.
        out_ = ::fdopen(out[0], "r");
    }
    ~Program() {
        if (pid_ > 0) Stop();
        if (out_ != nullptr) std::fclose(out_);
    }

    // Blocks until the child prints a line or closes its output. End of file gives an empty
    // string, the same as an empty line.
    std::string Line() {
        char line[512];
        if (out_ == nullptr || std::fgets(line, sizeof line, out_) == nullptr) return {};
        std::string s = line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    // Gives the exit code, or -1 when a signal ended the child, so a 0 shows that the program
    // handled SIGTERM and left by itself. A child that has already exited keeps its code until
    // waitpid takes it.
    int Stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

TEST(TesterEmulatorProgram, PrintsItsLinkAndAnswersLikeATester) {
    testing_pty::PortMapFolder map;  // LINTOR_PORTS for the child too
    Program program({"--port", std::to_string(kPort)});
    const std::string first = program.Line();
    const std::string prefix = "COM" + std::to_string(kPort) + " -> ";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    const std::string pty = first.substr(prefix.size());
    const fs::path link = map.Path() / ("COM" + std::to_string(kPort));
    EXPECT_EQ(fs::read_symlink(link), fs::path(pty));

    PcSide pc(link.string());
    ASSERT_TRUE(pc.Establish());
    auto time = pc.ReadSignal();
    ASSERT_TRUE(time);
    EXPECT_EQ((*time)[0], code::kDeviceTime);
    auto id = pc.ReadSignal();
    ASSERT_TRUE(id);
    EXPECT_EQ((*id)[0], code::kIdentification);
    pc.SendSignal(code::kCommand, {0, 0x86, 1, 0});  // remote on
    auto version = pc.ReadSignal();
    ASSERT_TRUE(version);
    EXPECT_EQ(Bytes(version->begin(), version->begin() + 1), Bytes{code::kReply});
    // After the trace head come a zero, class 6 and the version byte 4.
    EXPECT_EQ(Bytes(version->begin() + kTraceHeadBytes, version->end()), (Bytes{0, 6, 4, 0})) << "version 4";
    // A person trying the suite sees each command and its answer.
    EXPECT_EQ(program.Line().rfind("link ", 0), 0u);
    const std::string activity = program.Line();
    EXPECT_EQ(activity.rfind("command 86 ", 0), 0u) << activity;
    EXPECT_NE(activity.find("-> remote on, protocol version 4"), std::string::npos) << activity;

    EXPECT_EQ(program.Stop(), 0);
    // symlink_status looks at the link itself. Following it would report a leftover link as
    // missing too, since its pseudo-terminal is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the program";
}

TEST(TesterEmulatorProgram, RefusesAPortLinkedElsewhere) {
    testing_pty::PortMapFolder map;
    testing_pty::PtyPair other;
    map.Map(kPort, other.SlavePath());
    Program program({"--port", std::to_string(kPort)});
    // End of file without a line: the program gave up before it printed a link.
    EXPECT_EQ(program.Line(), "");
    EXPECT_EQ(program.Stop(), 1);
    EXPECT_EQ(fs::read_symlink(map.Path() / ("COM" + std::to_string(kPort))), fs::path(other.SlavePath()));
}

TEST(TesterEmulatorProgram, ReplacesALinkLeftByAKilledEmulator) {
    testing_pty::PortMapFolder map;
    // The target does not exist, so the link dangles, unlike the live pseudo-terminal of the test
    // above.
    map.Map(kPort, "/dev/pts/lintor-gone");
    Program program({"--port", std::to_string(kPort)});
    const std::string first = program.Line();
    ASSERT_EQ(first.rfind("COM" + std::to_string(kPort) + " -> /dev/pts/", 0), 0u) << first;
    EXPECT_NE(fs::read_symlink(map.Path() / ("COM" + std::to_string(kPort))), fs::path("/dev/pts/lintor-gone"));
    EXPECT_EQ(program.Stop(), 0);
}

}  // namespace
}  // namespace emulator::test
