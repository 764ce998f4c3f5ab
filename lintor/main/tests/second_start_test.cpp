// A second start of Lintor while one runs for the same user: the running
// program brings its window to the front, or the second says that Lintor is
// already running; the second start writes nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "lintor/desktop/single_instance.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"
#include "testing/tool_process/tool_process.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

constexpr int kStartLimitMs = 20000;
constexpr int kPollMs = 50;
// Polls in a row that see the same files: the running program has settled.
constexpr int kSettledPolls = 4;
// Far below the answer's time limit: nothing listening is known at once.
constexpr qint64 kAnsweredWithinMs = kShowAnswerTimeoutMs / 2;

// Every file below `root` with its size and modification time.
std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> Files(const fs::path& root) {
    std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto type = it->symlink_status(ec).type();
        const std::uintmax_t size = type == fs::file_type::regular ? it->file_size(ec) : 0;
        files[it->path()] = {size, it->last_write_time(ec)};
    }
    return files;
}

// A socket file nobody listens on, as a program that was killed leaves it.
void MakeStaleSocket(const fs::path& path) {
    fs::create_directories(path.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_EQ(fs::status(path).type(), fs::file_type::socket);
}

// A program folder of its own (the build's, copied) and user folders of its
// own, headless.
class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        fs::copy(fs::path(LINTOR_PROGRAM).parent_path(), Program(), fs::copy_options::recursive);
        for (const auto& library : fs::directory_iterator(Program() / "new_dlls"))
            fs::copy_file(library.path(), Program() / library.path().filename());
        for (const char* name : {"home", "config", "runtime", "state", "data", "ports"})
            fs::create_directory(folder_.Path() / name);
        fs::permissions(folder_.Path() / "runtime", fs::perms::owner_all);  // as a session's runtime folder is
        // A stored generation: no hardware question at the start.
        QSettings stored(QString::fromStdString((Config() / "lintor" / "Lintor.ini").string()), QSettings::IniFormat);
        stored.setValue("Software/Version", "1.00-0");
        stored.setValue("Software/HWtype", "2");
    }
    void TearDown() override {
        if (first_.state() != QProcess::NotRunning) {
            first_.kill();
            first_.waitForFinished();
        }
    }
    fs::path Program() const { return folder_.Path() / "program"; }
    fs::path Config() const { return folder_.Path() / "config"; }
    fs::path LockFolder() const { return folder_.Path() / "runtime" / "lintor"; }
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* unset : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CACHE_HOME"}) environment.remove(unset);
        auto folder = [&](const char* name) { return QString::fromStdString((folder_.Path() / name).string()); };
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", folder("home"));
        environment.insert("XDG_CONFIG_HOME", folder("config"));
        environment.insert("XDG_RUNTIME_DIR", folder("runtime"));
        environment.insert("XDG_STATE_HOME", folder("state"));
        environment.insert("XDG_DATA_HOME", folder("data"));
        environment.insert("LINTOR_PORTS", folder("ports"));
        return environment;
    }
    tool_process::ToolRun StartSecond() {
        return tool_process::RunTool(QString::fromStdString((Program() / "Lintor").string()), {}, folder_.Path(),
                                     Environment());
    }

    testing_pty::TempFolder folder_;
    QProcess first_;
};

// Two Lintor processes: the second asks the first to show its window and
// ends; neither the program folder nor the user's folders change.
TEST_F(SecondStart, TheRunningLintorShowsItsWindowAndNothingIsWritten) {
    first_.setProcessEnvironment(Environment());
    first_.setWorkingDirectory(QString::fromStdString(folder_.Path().string()));
    first_.start(QString::fromStdString((Program() / "Lintor").string()), {});
    ASSERT_TRUE(first_.waitForStarted());
    // Up once it listens, settled once its start has written what it writes.
    QElapsedTimer clock;
    clock.start();
    auto files = Files(folder_.Path());
    for (int same = 0; same < kSettledPolls && clock.elapsed() < kStartLimitMs;) {
        QThread::msleep(kPollMs);
        const auto now = Files(folder_.Path());
        const bool listening = fs::exists(LockFolder() / kInstanceSocketName);
        same = listening && now == files ? same + 1 : 0;
        files = now;
    }
    ASSERT_EQ(first_.state(), QProcess::Running) << first_.readAllStandardError().toStdString();
    ASSERT_TRUE(fs::exists(LockFolder() / kInstanceSocketName)) << "the running Lintor does not listen";

    const auto second = StartSecond();
    EXPECT_FALSE(second.crashed);
    EXPECT_EQ(second.exitCode, kExitAlreadyRunning);
    // Said only once the running program answered: no time limit on a whole
    // process's start, which a busy machine stretches.
    EXPECT_EQ(second.standardError.toStdString(), "Lintor: Lintor is already running; its window is brought to the front\n");
    EXPECT_EQ(Files(folder_.Path()), files) << "a file was written or changed";
    EXPECT_EQ(first_.state(), QProcess::Running) << "the running Lintor ended";
}

// A program that holds the lock but gives no answer (still starting, or an
// earlier version): the second start says so in a box.
TEST_F(SecondStart, WithoutAnAnswerItSaysThatLintorIsAlreadyRunning) {
    const SingleInstance running(LockFolder());
    ASSERT_TRUE(running.First());
    ASSERT_FALSE(SingleInstance(LockFolder()).First());
    MakeStaleSocket(LockFolder() / kInstanceSocketName);
    const auto before = Files(folder_.Path());
    QString title, prompt;
    testing::AnswerNextMessageBox(&title, &prompt);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(lintor::SecondStart(LockFolder()), kExitAlreadyRunning);
    EXPECT_LT(clock.elapsed(), kAnsweredWithinMs) << "nothing listens: no wait for an answer";
    EXPECT_EQ(title, "Lintor");
    EXPECT_EQ(prompt, "Lintor is already running");
    EXPECT_EQ(Files(folder_.Path()), before);

    // One that takes the call but never answers is given up after the limit.
    fs::remove(LockFolder() / kInstanceSocketName);
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(QString::fromStdString((LockFolder() / kInstanceSocketName).string())));
    EXPECT_FALSE(AskRunningToShow(LockFolder(), kPollMs));
}

// The running side takes over a socket that a program which ended left
// behind, and answers a second Lintor process.
TEST_F(SecondStart, TheRunningSideTakesOverAStaleSocketAndAnswers) {
    const SingleInstance running(LockFolder());
    ASSERT_TRUE(running.First());
    MakeStaleSocket(LockFolder() / kInstanceSocketName);
    int shown = 0;
    ShowOnSecondStart listener(LockFolder(), [&] { ++shown; });
    ASSERT_TRUE(listener.Listening());
    QProcess second;  // another process, so that this one's event loop can answer
    second.setProcessEnvironment(Environment());
    second.start(QString::fromStdString((Program() / "Lintor").string()), {});
    ASSERT_TRUE(second.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (second.state() != QProcess::NotRunning && clock.elapsed() < kStartLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    EXPECT_EQ(second.exitCode(), kExitAlreadyRunning);
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace lintor
