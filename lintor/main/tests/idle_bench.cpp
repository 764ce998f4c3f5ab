// What the main window costs while it has nothing to do, headless, through
// the real device-link pair: not connected, connected right after New, and
// connected after a line test. Each state is held in the event loop for a
// while; for every thread of this process the wake-ups and the CPU time
// over that stretch are reported. Right after New the focus is in the B1
// entry and its cursor blinks; that state is held once more with the cursor
// still, and the difference is what the blinks cost, per blink and per
// 10 s, with the widgets the blinks repainted. The tester emulator runs in
// a child process, so that only Lintor's own threads are counted. A
// benchmark, not a test: its figures depend on the machine (and on what
// else runs on it: repeat it and take the median).
//
//   QT_QPA_PLATFORM=offscreen lintor_idle_bench [seconds]
//   DISPLAY=:n QT_QPA_PLATFORM=xcb lintor_idle_bench [seconds]   (an X server)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <string>

#include "lintor/main/tests/lintor_e2e_fixture.h"
#include "testing/proc/thread_figures.h"
#include "testing/qt/paint_recorder.h"

namespace lintor {
namespace {

constexpr int kDefaultSeconds = 10;
constexpr int kSettleMs = 1000;  // what a step set going ends before the count starts
constexpr int kMsPerS = 1000;
constexpr double kPerFigure = 10.0;  // the figures are per 10 s
int heldSeconds = kDefaultSeconds;
std::string testerPath;  // the emulator's end of its pseudo-terminal

// Runs the event loop for `ms`, as the program does when it waits for the user.
void RunEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Gives `entry` the focus again, so that it reads the cursor's flash time anew.
void Refocus(QLineEdit* entry) {
    entry->clearFocus();
    entry->setFocus();
}

class IdleBench : public LintorEndToEnd {
protected:
    void SetUp() override {
        // The program folder holds the textures, so that the window draws
        // what the user sees.
        for (const char* file : {kTextureFile, kTexture2File}) {
            QDir(TheFolders().program.path()).mkpath("Images");
            QFile::copy(QDir(LINTOR_PROGRAM_FOLDER).filePath(file),
                        QDir(TheFolders().program.path()).filePath(file));
        }
        LintorEndToEnd::SetUp();
        // Idle at the program's own pace: no shortened timers.
        GuiTime::SetScale(1);
        for (auto [timer, ms] : {std::pair{&life_->Timer4, kTimer4IntervalMs}, {&life_->Timer5, kTimer5IntervalMs},
                                 {&life_->Timer6, kTimer6IntervalMs}, {&life_->Timer7, kTimer7IntervalMs}})
            timer->setInterval(ms);
        life_->Load();
        life_->PauseMs = 0;
    }
    // Returns the process's CPU ms per 10 s; `paints` records the stretch only.
    double Hold(const char* what, testing::PaintRecorder* paints = nullptr) {
        RunEventLoop(kSettleMs);
        const thread_figures::Snapshot before = thread_figures::TakeSnapshot();
        if (paints != nullptr) paints->Start();
        RunEventLoop(heldSeconds * kMsPerS);
        if (paints != nullptr) paints->Stop();
        return thread_figures::Report(what, before, thread_figures::TakeSnapshot(), heldSeconds);
    }
    // Right after New: the cursor blinking in the B1 entry, then still.
    void HoldBlinkingThenStill() {
        QLineEdit* entry = window_->FormStartUp->B1_Number_Entry;
        std::printf("\nfocus in the B1 entry: %s, window active: %s\n", entry->hasFocus() ? "yes" : "NO",
                    window_->isActiveWindow() ? "yes" : "NO");
        testing::PaintRecorder paints;
        const double blinking = Hold("connected, right after New (the cursor blinks in the B1 entry)", &paints);
        const int flashMs = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        Refocus(entry);
        const double still = Hold("connected, right after New, the cursor held still");
        QApplication::setCursorFlashTime(flashMs);
        Refocus(entry);
        const int blinks = paints.Widgets().value(entry->objectName()).count;
        std::printf("\npainted while blinking: %s\n", qPrintable(paints.Summary()));
        if (blinks > 0)
            std::printf("%d blinks: %.2f CPU ms/10 s, %.3f CPU ms per blink\n", blinks, blinking - still,
                        (blinking - still) * heldSeconds / kPerFigure / blinks);
        std::fflush(stdout);
    }
};

TEST_F(IdleBench, WakeUpsAndCpuPerThread) {
    Hold("not connected");
    map_.Map(kPort, testerPath);
    ASSERT_TRUE(Connect());
    HoldBlinkingThenStill();
    RunLineTest();
    Hold("connected, after a line test");
    window_->Dll().StopTestThread();
}

// The tester emulator in a child process, started before this process has
// threads of its own; returns the child's id and sets testerPath.
pid_t StartTesterInChild() {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(pipeEnds[1]);
        std::array<char, PATH_MAX> path{};
        const ssize_t n = ::read(pipeEnds[0], path.data(), path.size() - 1);
        ::close(pipeEnds[0]);
        if (n <= 0) return -1;
        testerPath.assign(path.data(), static_cast<std::size_t>(n));
        return child;
    }
    ::close(pipeEnds[0]);
    emulator::TesterEmulator tester;
    tester.UpdateScript([](TesterScript& s) { s.line.interfaceCode = kSBusInterface; });
    tester.Start();
    (void)!::write(pipeEnds[1], tester.SlavePath().data(), tester.SlavePath().size());
    ::close(pipeEnds[1]);
    ::pause();  // until the parent ends it
    ::_exit(0);
}

}  // namespace
}  // namespace lintor

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) lintor::heldSeconds = std::max(1, std::atoi(argv[1]));
    const pid_t tester = lintor::StartTesterInChild();
    if (tester <= 0) {
        std::fprintf(stderr, "the tester emulator did not start\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    ::kill(tester, SIGTERM);
    ::waitpid(tester, nullptr, 0);
    return result;
}
