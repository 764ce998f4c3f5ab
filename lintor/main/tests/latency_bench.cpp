// Event-loop latency of the main window, headless, through the real
// device-link pair against the tester emulator: start-up, the connection,
// the first switches between the pages, a full automatic test, and a row of
// line tests with the memory they leave behind. Prints the worst lateness
// of each step; a benchmark, not a test: its figures depend on the machine.
// StartUpBench.TheProgramsStartBlock makes the window as the program does,
// in its order, its load included, and prints how long the GUI thread is
// away before it first reaches its event loop, and the worst slice after.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "lintor/desktop/startup_files.h"
#include "lintor/desktop/start_settings.h"
#include "lintor/main/main_window_life.h"
#include "lintor/main/tests/latency_probe.h"
#include "lintor/main/tests/lintor_auto_e2e_fixture.h"

namespace lintor {
namespace {

constexpr int kSettleMs = 300;  // events after a step: layouts and painting
constexpr int kLineTestRuns = 10;
constexpr long kKiB = 1024;

// The heap this process has in use, in KiB: unlike the resident set it
// shrinks again when memory is given back.
long HeapInUseKiB() { return static_cast<long>(::mallinfo2().uordblks) / kKiB; }

void Settle() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kSettleMs) QCoreApplication::processEvents(QEventLoop::AllEvents, kSettleMs);
}

class LatencyBench : public AutoTestEndToEnd {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // The window's constructor alone, which start-up cannot split.
        QElapsedTimer build;
        build.start();
        { MdiFormLintor window(dll_); }
        constructionMs_ = build.elapsed();
        probe_.Start("start-up");
        AutoTestEndToEnd::SetUp();
        Settle();
    }
    void TearDown() override {
        probe_.Stop();
        AutoTestEndToEnd::TearDown();
    }
    testing::LatencyProbe probe_;
    qint64 constructionMs_ = 0;
};

TEST_F(LatencyBench, WorstLatenessPerStep) {
    StorePattern();
    StartTester();
    probe_.Step("connection");
    ASSERT_TRUE(Connect());
    Settle();
    for (int page : {kServicesPage, kBertPage, kLinePage}) {
        probe_.Step(QString("switch to page %1").arg(page));
        window_->Run().LoadPage(page);
        Settle();
    }

    tester_->UpdateScript([](TesterScript& s) { s.bitError.runToSetTime = true; });
    GuiTime::SetScale(kRunTimeScale);
    probe_.stepOfTick = [this] { return QString("auto test, page %1").arg(window_->Run().CurrentPage); };
    RunFullAutoTest();
    probe_.stepOfTick = nullptr;
    Settle();

    probe_.Step("line tests");
    RunLineTest();  // the first run fills caches that every later one reuses
    Settle();
    const long before = HeapInUseKiB();
    for (int i = 0; i < kLineTestRuns; ++i) {
        RunLineTest();
        Settle();
    }
    const long grown = HeapInUseKiB() - before;

    std::printf("\n%-28s %20s %24s\n", "step", "worst lateness (ms)", "worst GUI-thread busy (ms)");
    for (const auto& w : probe_.WorstOfSteps())
        std::printf("%-28s %20lld %24lld\n", qPrintable(w.step), w.lateMs, w.busyMs);
    std::printf("of start-up, building the window alone: %lld ms\n", constructionMs_);
    std::printf("memory after %d line tests: %+ld KiB (%+ld KiB per test)\n", kLineTestRuns, grown,
                grown / kLineTestRuns);
    window_->Dll().StopTestThread();
}

constexpr int kAfterStartMs = 1000;  // the slices after the first paint, with room to spare

// A copy of the built program folder: the load writes below it.
bool CopyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
    }
    return true;
}

TEST(StartUpBench, TheProgramsStartBlock) {
    testing::EnsureApplication();
    QTemporaryDir program, home;
    ASSERT_TRUE(CopyFolder(LINTOR_PROGRAM_DIR, program.path()));
    for (const char* lib : {"libdevlink.so", "libx75port.so"})
        ASSERT_TRUE(QFile::copy(QDir(LINTOR_NEW_DLLS).filePath(lib), program.filePath(lib)));
    // The window takes its pictures from the folder of the executable, as
    // the program does: the benchmark's folder gets them too.
    const QString images = QDir(QCoreApplication::applicationDirPath()).filePath("Images");
    if (!QDir(images).exists()) {
        ASSERT_TRUE(CopyFolder(QString(LINTOR_PROGRAM_DIR) + "/Images", images));
    }
    {
        // A later start, with the hardware chosen: no dialog comes up.
        auto settings = UserSettings();
        settings.setValue("Software/Version", ProgramVersionText());
        settings.setValue("Software/HWtype", "2");
    }
    testing::LatencyProbe probe;
    int ticks = 0;
    probe.stepOfTick = [&ticks] { return ++ticks == 1 ? QString("start-up block") : QString("slices after it"); };
    QElapsedTimer clock;
    probe.Start("start-up block");
    clock.start();
    // As main() does it, from the start files to the first show.
    const QDir programDir(program.path());
    const auto startup = LoadStartupFiles(programDir);
    ASSERT_TRUE(startup);
    DevLinkBinding binding(programDir.filePath("libdevlink.so").toStdString());
    Test_Dll dll(binding);
    MdiFormLintor window(dll);
    const qint64 constructed = clock.elapsed();
    window.SetProgramDir(program.path());
    window.State().ComPort = static_cast<std::int16_t>(startup->defaults.ComPort);
    window.SetReferenceData(startup->defaults, startup->tables);
    window.SetMessageTable(startup->messages);
    window.Run().SpeechNumber = startup->defaults.SpeechNumber;
    MainWindowLife life(window, program.path(), {QDir(home.path()).filePath("desk"), QDir(home.path()).filePath("apps")});
    life.holdScreenSaver = false;  // the session bus is left alone
    const qint64 beforeLoad = clock.elapsed();
    life.Load();
    const qint64 loaded = clock.elapsed();
    window.show();
    const qint64 shown = clock.elapsed();
    while (clock.elapsed() < kAfterStartMs) QCoreApplication::processEvents(QEventLoop::AllEvents, kAfterStartMs);
    probe.Stop();
    ASSERT_TRUE(life.Activated);
    std::printf("\nthe window %lld ms, its load %lld ms, the show %lld ms\n", constructed, loaded - beforeLoad,
                shown - loaded);
    std::printf("%-28s %20s %24s\n", "step", "worst lateness (ms)", "worst GUI-thread busy (ms)");
    for (const auto& w : probe.WorstOfSteps())
        std::printf("%-28s %20lld %24lld\n", qPrintable(w.step), w.lateMs, w.busyMs);
}

}  // namespace
}  // namespace lintor
