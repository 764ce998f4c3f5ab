// What the main window costs while it has nothing to do, headless, through
// the real device-link pair: not connected, connected right after New,
// connected and left alone for longer than the cursor's idle time, and
// connected after a line test. Each state is held in the event loop for a
// while; for every thread of this process the wake-ups and the CPU time
// over that stretch are reported. Right after New the cursor is put in the
// B1 entry with a click and blinks there; that state is held once more with
// the cursor still, and the difference is what the blinks cost, per blink
// and per 10 s, with the widgets the blinks repainted. EntryBlinks does the
// same for every text entry of the pages. The tester emulator runs in a
// child process, so that only Lintor's own threads are counted. A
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
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <string>

#include "lintor/desktop/cursor_blink_rest.h"
#include "lintor/main/tests/lintor_e2e_fixture.h"
#include "lintor/main/tests/page_entries.h"
#include "testing/proc/thread_figures.h"
#include "testing/qt/paint_recorder.h"

namespace lintor {
namespace {

constexpr int kDefaultSeconds = 10;
constexpr int kSettleMs = 1000;  // what a step set going ends before the count starts
constexpr int kMsPerS = 1000;
constexpr double kPerFigure = 10.0;  // the figures are per 10 s
// A blinking cursor is held for less than its idle time, after which it
// stops blinking by itself (counted from the click that put it there).
constexpr int kBlinkingMs = 7000;
constexpr int kEntryBlinkingMs = 3000;
int heldSeconds = kDefaultSeconds;
std::string testerPath;  // the emulator's end of its pseudo-terminal

// Runs the event loop for `ms`, as the program does when it waits for the user.
void RunEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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
    double Hold(const std::string& what, testing::PaintRecorder* paints = nullptr, int ms = 0) {
        if (ms == 0) ms = heldSeconds * kMsPerS;
        RunEventLoop(kSettleMs);
        const thread_figures::Snapshot before = thread_figures::TakeSnapshot();
        if (paints != nullptr) paints->Start();
        RunEventLoop(ms);
        if (paints != nullptr) paints->Stop();
        return thread_figures::Report(what.c_str(), before, thread_figures::TakeSnapshot(),
                                      static_cast<double>(ms) / kMsPerS);
    }
    // The cursor put in `entry` with a click, as the user does, and held
    // blinking for `ms`; returns the CPU ms per 10 s, `paints` recording it.
    double HoldBlinking(QLineEdit* entry, const std::string& what, int ms, testing::PaintRecorder& paints) {
        QTest::mouseClick(entry, Qt::LeftButton);
        std::printf("\n%s: focus in %s: %s, window active: %s\n", what.c_str(), qPrintable(entry->objectName()),
                    entry->hasFocus() ? "yes" : "NO", window_->isActiveWindow() ? "yes" : "NO");
        return Hold(what + ", the cursor blinks in " + entry->objectName().toStdString(), &paints, ms);
    }
    // What the blinks of `entry` cost: CPU ms per 10 s blinking against still.
    static void PrintBlinkCost(QLineEdit* entry, const testing::PaintRecorder& paints, double blinking, double still,
                               int ms) {
        const int blinks = paints.Widgets().value(entry->objectName()).count;
        std::printf("\npainted while blinking: %s\n", qPrintable(paints.Summary()));
        if (blinks > 0)
            std::printf("%s: %d blinks: %.2f CPU ms/10 s, %.3f CPU ms per blink\n", qPrintable(entry->objectName()),
                        blinks, blinking - still, (blinking - still) * ms / kMsPerS / kPerFigure / blinks);
        std::fflush(stdout);
    }
};

// Right after New the cursor blinks in the B1 entry; left alone for longer
// than the cursor's idle time, it is still, which is what the blinks are
// measured against.
TEST_F(IdleBench, WakeUpsAndCpuPerThread) {
    Hold("not connected");
    map_.Map(kPort, testerPath);
    ASSERT_TRUE(Connect());
    QLineEdit* entry = window_->FormStartUp->B1_Number_Entry;
    QElapsedTimer sinceClick;
    sinceClick.start();
    testing::PaintRecorder paints;
    const double blinking = HoldBlinking(entry, "connected, right after New", kBlinkingMs, paints);
    RunEventLoop(std::max<int>(0, kCursorBlinkIdleMs - static_cast<int>(sinceClick.elapsed())));
    const double alone = Hold("connected, left alone for longer than the cursor's idle time");
    PrintBlinkCost(entry, paints, blinking, alone, kBlinkingMs);
    RunLineTest();
    Hold("connected, after a line test");
    window_->Dll().StopTestThread();
}

// Every entry of the pages in turn, not connected: blinking, then held
// still within the cursor's idle time.
TEST_F(IdleBench, EntryBlinks) {
    testing::ForEachPageEntry(*window_, [&](QLineEdit* entry) {
        testing::PaintRecorder paints;
        const double blinking = HoldBlinking(entry, "not connected", kEntryBlinkingMs, paints);
        const int flashMs = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        const double still = Hold("not connected, the cursor held still", nullptr, kEntryBlinkingMs);
        QApplication::setCursorFlashTime(flashMs);
        PrintBlinkCost(entry, paints, blinking, still, kEntryBlinkingMs);
    });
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
