// Event-loop latency of the main window, headless, through the real
// device-link pair against the tester emulator: start-up, the connection,
// the first switches between the pages, a full automatic test, and a row of
// line tests with the memory they leave behind. Prints the worst lateness
// of each step; a benchmark, not a test: its figures depend on the machine.
#include <gtest/gtest.h>

#include <QFile>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace
}  // namespace lintor
