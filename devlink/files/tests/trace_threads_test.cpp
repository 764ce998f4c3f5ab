// Trace files written from the receiving thread while the caller's thread
// saves copies: every file must stay whole.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "devlink/files/notifier.h"
#include "devlink/files/trace_file.h"
#include "devlink/files/tests/test_support.h"
#include "devlink/files/tests/trace_test_records.h"

namespace devlink {
namespace {

using testing::ParseTrace;
using testing::Signal;

// One thread appends without pause while this one saves eight copies. Each copy must parse as a
// finished file, and the trace itself must lose nothing.
TEST(TraceFileThreads, SaveAsWhileAnotherThreadAppends) {
    testing::TempDir dir;
    const DeviceIdValue device = MakeDeviceId(2);
    const CTraceFile::HeadData row = CTraceFile::MakeTesterHeadRow(device, 2);
    CTraceFile trace;
    trace.SetParameters(-1, 0, 10);  // no disk flushes: keep the race window narrow and the test quick
    ASSERT_EQ(trace.Open(dir / "t.qdv", {&row, 1}), 1);

    constexpr int kCopies = 8;
    std::atomic<int> appended{0};
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        std::uint8_t n = 0;
        while (!stop.load()) {
            // The data length runs from 0 to 39, so record boundaries fall at uneven offsets. The
            // counter n simply wraps after 255.
            const Signal s(device, 0x60, std::vector<std::uint8_t>(n % 40, n));
            // Counted after the append returns, so the file can be ahead of the counter. The
            // copies are therefore compared with >=, not ==.
            if (trace.AppendRecord(s.record()) == 1) appended.fetch_add(1);
            ++n;
        }
    });
    // Waiting for 50 more records before each copy gives it a known minimum and spreads the copies
    // over the run.
    for (int i = 0; i < kCopies; ++i) {
        while (appended.load() < (i + 1) * 50) std::this_thread::yield();
        EXPECT_EQ(trace.IsOpen(), 1);
        EXPECT_EQ(trace.SaveAs(dir / ("copy" + std::to_string(i) + ".qdv")), 1);
    }
    stop.store(true);
    // Joined before Close, so that no append is refused and the counter is final when compared.
    receiver.join();
    ASSERT_EQ(trace.Close(), 1);

    const auto original = ParseTrace(testing::ReadBytes(dir / "t.qdv"));
    ASSERT_EQ(original.error, "");
    EXPECT_EQ(original.records, static_cast<std::uint32_t>(appended.load()));
    std::uint32_t previous = 0;
    for (int i = 0; i < kCopies; ++i) {
        SCOPED_TRACE(i);
        const auto copy = ParseTrace(testing::ReadBytes(dir / ("copy" + std::to_string(i) + ".qdv")));
        ASSERT_EQ(copy.error, "");
        EXPECT_GE(copy.records, static_cast<std::uint32_t>((i + 1) * 50));
        EXPECT_GE(copy.records, previous);
        previous = copy.records;
        // Marks fall on 10, 20 and so on up to the last number, records - 1. Fifty records end at
        // 49 and have 4 entries; 51 end at 50 and have 5.
        EXPECT_EQ(copy.index.size(), (copy.records - 1) / 10);
    }
}

// An append must either be complete and counted before Close, or be refused after it. The receiver
// needs no stop flag, since the first refusal ends its loop.
TEST(TraceFileThreads, CloseWhileAnotherThreadAppends) {
    testing::TempDir dir;
    const DeviceIdValue device = MakeDeviceId(4);
    const CTraceFile::HeadData row = CTraceFile::MakeTesterHeadRow(device, 4);
    CTraceFile trace;
    trace.SetParameters(-1, 0, -1);
    ASSERT_EQ(trace.Open(dir / "t.qdv", {&row, 1}), 1);
    std::atomic<int> appended{0};
    std::thread receiver([&] {
        const Signal s(device, 0x61, {1, 2, 3});
        while (trace.AppendRecord(s.record()) == 1) appended.fetch_add(1);
    });
    while (appended.load() < 200) std::this_thread::yield();
    ASSERT_EQ(trace.Close(), 1);
    // The counter is final only once the receiver has ended.
    receiver.join();
    const auto view = ParseTrace(testing::ReadBytes(dir / "t.qdv"));
    ASSERT_EQ(view.error, "");
    EXPECT_EQ(view.records, static_cast<std::uint32_t>(appended.load()));
}

TEST(TraceSinkThreads, TextsFromManyThreadsWhileTheSinkChanges) {
    std::atomic<int> seen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) CurrentNotifier().Beep("test");
        });
    // Swaps the sink while four threads send texts. How many texts arrive in this phase depends on
    // timing, so the number is not checked.
    for (int i = 0; i < 100; ++i) {
        SetTraceSink([&seen](std::string_view) { seen.fetch_add(1); });
        SetTraceSink(nullptr);
    }
    SetTraceSink([&seen](std::string_view) { seen.fetch_add(1); });
    for (auto& t : threads) t.join();
    // With the threads joined nobody else beeps, so one more text must raise the count by exactly
    // one.
    const int before = seen.load();
    CurrentNotifier().Beep("last");
    EXPECT_EQ(seen.load(), before + 1);
    // The sink refers to the local `seen`, so it has to be removed before the test returns.
    SetTraceSink(nullptr);
}

// The program swaps its notice callback while the library's threads beep: a
// context, once replaced, is never used again.
struct NoticeContext {
    std::atomic<int> calls{0};
    std::atomic<bool> replaced{false};
    std::atomic<int>* usedAfterReplacement = nullptr;
};

void CountNotice(void* context, std::int32_t, std::int32_t, const char*) {
    auto* c = static_cast<NoticeContext*>(context);
    // Counted first, so the swapping thread can stop waiting while this call is still running.
    // That is the overlap the test is after.
    c->calls.fetch_add(1);
    std::this_thread::yield();  // a call still running when the program swaps
    if (c->replaced.load()) c->usedAfterReplacement->fetch_add(1);
}

TEST(NoticeThreads, CallbackSwappedWhileThreadsBeepIsNeverUsedAfterItsReplacement) {
    constexpr int kRounds = 50;
    constexpr int kBeepers = 3;
    std::atomic<int> usedAfterReplacement{0};
    // Sized once and not grown, since the atomics make the contexts neither copyable nor movable,
    // and their addresses are handed out as callback contexts.
    std::vector<NoticeContext> contexts(kRounds);
    for (auto& c : contexts) c.usedAfterReplacement = &usedAfterReplacement;

    std::atomic<bool> stop{false};
    std::vector<std::thread> beepers;
    for (int t = 0; t < kBeepers; ++t)
        beepers.emplace_back([&stop] {
            while (!stop.load()) CurrentNotifier().Beep("test");
        });
    for (auto& c : contexts) {
        SetNoticeCallback(&CountNotice, &c);
        while (c.calls.load() == 0) std::this_thread::yield();
        // Must not return while a call with the old context is still running. Otherwise that call
        // could see `replaced` set on the next line and be counted as late use.
        SetNoticeCallback(nullptr, nullptr);
        c.replaced.store(true);
    }
    stop.store(true);
    for (auto& t : beepers) t.join();
    EXPECT_EQ(usedAfterReplacement.load(), 0);
}

}  // namespace
}  // namespace devlink
