/*
 * Tests the timer table both with its worker thread and without it. RecordingTimer starts the
 * thread and stores each firing under a lock, so a test can move the manual clock, wait a bounded
 * real time for a firing and then inspect a copy. HandTimer never starts the thread and fires due
 * timers on the caller's thread through FireDueTimers. Tests with the thread first wait until it
 * sleeps on the clock, then step to just before a deadline and across it. One test uses the system
 * clock to check a real delay.
 */
#include "x75port/runtime/timer.h"
#include "testing/clock/manual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace x75 {
namespace {

using namespace std::chrono_literals;

// One call of OnTimer, with the thread it ran on and the timer clock's time at that moment.
struct Fired {
    TimerKey id;
    TimerKey owner;
    std::int32_t duration;
    std::thread::id thread;
    std::uint64_t at;
};

// Records each firing; tests wait for firings in real time (bounded) while
// the timers themselves run on a ManualClock.
class RecordingTimer : public CTimer {
public:
    // The thread can start only here and not in CTimer, because OnTimer is pure virtual until this
    // class is built. The members below are already initialised when this body runs.
    explicit RecordingTimer(platform::Clock& clock) : CTimer(kDefaultPollLimitMs, kDefaultSlots, clock) {
        StartTimerThread();
    }
    // Stops the thread while the mutex, the condition variable and the list that OnTimer uses
    // still exist.
    ~RecordingTimer() override { StopTimerThread(); }

    // True once at least n firings are recorded in total, not n new ones; false when the real-time
    // limit passes first.
    bool WaitForFirings(std::size_t n, std::chrono::milliseconds limit = 2s) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return fired_.size() >= n; });
    }
    // Returns a copy, so the caller can read it while the thread goes on recording.
    std::vector<Fired> Firings() {
        std::lock_guard lock(mutex_);
        return fired_;
    }
    // Called on the timer thread, so a test assigns it before it sets the first timer.
    std::function<void(RecordingTimer&, TimerKey)> onFire;

protected:
    void OnTimer(TimerKey id, TimerKey owner, std::int32_t duration) override {
        {
            std::lock_guard lock(mutex_);
            fired_.push_back({id, owner, duration, std::this_thread::get_id(), TimerClock().NowMs()});
        }
        // Called after the lock is released, so the callback may use the recording methods without
        // blocking on the mutex.
        if (onFire) onFire(*this, id);
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Fired> fired_;
};

class TimerTest : public ::testing::Test {
protected:
    // A member of the fixture, so it outlives the timers that the test bodies create and whose
    // threads sleep on it.
    platform::ManualClock clock{5000};
};

TEST_F(TimerTest, FiresOnceAtItsTimeOnTheTimerThread) {
    RecordingTimer timer(clock);
    ASSERT_EQ(timer.SetTimer(0x21FF, 2, 's', 2), 1);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    // The 2 s timer is due at 2000 ms: 1999 must not fire it, and the one millisecond after that
    // must.
    ASSERT_TRUE(clock.AdvanceAndSettle(1999));
    EXPECT_FALSE(timer.WaitForFirings(1, 50ms));
    ASSERT_TRUE(clock.AdvanceAndSettle(1));
    ASSERT_TRUE(timer.WaitForFirings(1));
    auto f = timer.Firings();
    EXPECT_EQ(f[0].id, 0x21FF);
    EXPECT_EQ(f[0].owner, 2);
    EXPECT_EQ(f[0].duration, 2000);
    EXPECT_NE(f[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(clock.AdvanceAndSettle(5000));
    EXPECT_EQ(timer.Firings().size(), 1u) << "a timer is one-shot";
}

TEST_F(TimerTest, KillTimerCountsWhatItStopped) {
    RecordingTimer timer(clock);
    EXPECT_EQ(timer.KillTimer(7, 1), 0) << "not running";
    timer.SetTimer(7, 100, 'm', 1);
    // SetTimer does not replace a running timer with the same key, so KillTimer later finds two
    // slots to stop.
    timer.SetTimer(7, 200, 'm', 1);  // a second slot with the same id and owner
    timer.SetTimer(7, 100, 'm', 2);  // another owner
    EXPECT_TRUE(timer.TimerRunning(7, 1));
    EXPECT_EQ(timer.KillTimer(7, 1), 2);
    EXPECT_FALSE(timer.TimerRunning(7, 1));
    EXPECT_TRUE(timer.TimerRunning(7, 2));
    ASSERT_TRUE(clock.WaitForSleepers(1));
    // 300 ms passes the deadlines of all three timers, so only the one that was left running can
    // appear.
    ASSERT_TRUE(clock.AdvanceAndSettle(300));
    auto f = timer.Firings();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].owner, 2);
}

TEST_F(TimerTest, NineUsableSlotsAndTheTenthIsRefused) {
    RecordingTimer timer(clock);
    // The default table has 10 slots and the last one stays unused, which leaves i = 0 to 8.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(timer.SetTimer(i, 10, 's', 1), 1) << i;
    EXPECT_EQ(timer.SetTimer(99, 10, 's', 1), 0);
    EXPECT_EQ(timer.KillTimer(3, 1), 1);
    EXPECT_EQ(timer.SetTimer(99, 10, 's', 1), 1) << "a stopped slot is usable again";
}

// The key type is pointer-sized, so an address must come back from OnTimer unchanged as both id
// and owner.
TEST_F(TimerTest, IdsAndOwnersHoldPointers) {
    RecordingTimer timer(clock);
    int object = 0;
    const auto key = reinterpret_cast<TimerKey>(&object);
    timer.SetTimer(key, 5, 'm', key);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    ASSERT_TRUE(clock.AdvanceAndSettle(5));
    ASSERT_TRUE(timer.WaitForFirings(1));
    EXPECT_EQ(timer.Firings()[0].id, key);
    EXPECT_EQ(timer.Firings()[0].owner, key);
}

TEST_F(TimerTest, OnTimerMaySetAndStopTimers) {
    RecordingTimer timer(clock);
    // Both calls take the table lock, so this would deadlock if OnTimer ran with that lock held.
    timer.onFire = [](RecordingTimer& t, TimerKey id) {
        if (id == 1) {
            t.KillTimer(2, 0);
            t.SetTimer(3, 10, 'm', 0);
        }
    };
    timer.SetTimer(1, 10, 'm', 0);
    timer.SetTimer(2, 20, 'm', 0);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    ASSERT_TRUE(clock.AdvanceAndSettle(10));
    ASSERT_TRUE(timer.WaitForFirings(1));
    // Timer 1 fired at 10 ms and set timer 3 for 10 ms later, the same moment at which the stopped
    // timer 2 would have been due.
    ASSERT_TRUE(clock.AdvanceAndSettle(10));
    ASSERT_TRUE(timer.WaitForFirings(2));
    ASSERT_TRUE(clock.AdvanceAndSettle(50));
    auto f = timer.Firings();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].id, 3) << "timer 2 was stopped from inside OnTimer";
}

// An idle timer thread sleeps until it is woken, and a timer set while it
// sleeps long (nothing running, or only a far one) still fires on time.
TEST_F(TimerTest, SleepsUntilWokenAndATimerSetMeanwhileFiresOnTime) {
    RecordingTimer timer(clock);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    // An unchanged count after a minute of clock time shows that the thread did not wake to poll.
    const std::size_t sleeps = clock.SleepsBegun();
    ASSERT_TRUE(clock.AdvanceAndSettle(60'000));
    EXPECT_EQ(clock.SleepsBegun(), sleeps) << "no timer running: the thread stays asleep";

    struct Case {
        const char* what;
        std::int32_t farSeconds;  // a timer running all along (0: none)
    };
    for (const Case c : {Case{"idle", 0}, Case{"an hour's timer running", 3600}}) {
        SCOPED_TRACE(c.what);
        const std::size_t before = timer.Firings().size();
        if (c.farSeconds > 0) {
            // Far away, but nearer than the idle sleep's end, so setting it wakes the thread and
            // leaves it in an hour-long sleep.
            ASSERT_EQ(timer.SetTimer(9, c.farSeconds, 's', 0), 1);
        }
        ASSERT_TRUE(clock.AdvanceAndSettle(1000));
        const std::uint64_t setAt = clock.NowMs();
        // Due long before the sleeping thread would wake on its own, so it fires on time only if
        // SetTimer wakes the thread.
        ASSERT_EQ(timer.SetTimer(1, 40, 'm', 0), 1);
        ASSERT_TRUE(clock.AdvanceAndSettle(39));
        EXPECT_EQ(timer.Firings().size(), before);
        ASSERT_TRUE(clock.AdvanceAndSettle(1));
        ASSERT_TRUE(timer.WaitForFirings(before + 1));
        EXPECT_EQ(timer.Firings().back().id, 1);
        EXPECT_EQ(timer.Firings().back().at, setAt + 40);
        // Clears the far timer of the second case; in the idle case there is nothing to stop.
        timer.KillTimer(9, 0);
    }
}

// The thread is asleep for an hour of manual time that never passes, so a quick return shows that
// the stop wakes it. The 200 ms limit is real time and covers both calls.
TEST(TimerStop, ReturnsPromptlyWhileTimersRunAndTwiceIsHarmless) {
    platform::ManualClock clock;
    auto timer = std::make_unique<RecordingTimer>(clock);
    timer->SetTimer(1, 3600, 's', 0);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(timer->Stop(), 1);
    EXPECT_EQ(timer->Stop(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_FALSE(timer->IsRunning());
}

TEST(TimerRealClock, FiresAfterItsDurationInRealTime) {
    RecordingTimer timer(platform::Clock::System());
    const auto start = std::chrono::steady_clock::now();
    timer.SetTimer(1, 30, 'm', 0);
    ASSERT_TRUE(timer.WaitForFirings(1));
    // The tick has millisecond resolution, so "due" can come up to 1 ms early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 29ms);
}

// Without the timer thread, a test fires what is due itself.
class HandTimer : public CTimer {
public:
    explicit HandTimer(platform::Clock& clock) : CTimer(kDefaultPollLimitMs, kDefaultSlots, clock) {}
    // Needs no lock, because without the timer thread OnTimer runs only inside the test's own
    // FireDueTimers call.
    std::vector<TimerKey> fired;

protected:
    void OnTimer(TimerKey id, TimerKey, std::int32_t) override { fired.push_back(id); }
};

TEST_F(TimerTest, FireDueTimersOnTheCallersThreadEarliestFirst) {
    HandTimer timer(clock);
    timer.SetTimer(3, 300, 'm', 0);
    timer.SetTimer(1, 100, 'm', 0);
    timer.SetTimer(2, 200, 'm', 0);
    EXPECT_EQ(timer.FireDueTimers(), 0);
    clock.Advance(250);
    // At 250 ms the timers of 100 and 200 are due and 300 is not. They were set in the order 3, 1,
    // 2, so the result shows the order of deadlines and not of slots.
    EXPECT_EQ(timer.FireDueTimers(), 2);
    EXPECT_EQ(timer.fired, (std::vector<TimerKey>{1, 2}));
    EXPECT_TRUE(timer.TimerRunning(3, 0));
}

TEST_F(TimerTest, RestartMovesTheDeadlineAndLeavesOneTimer) {
    HandTimer timer(clock);
    ASSERT_EQ(timer.SetTimer(7, 100, 'm', 0), 1);
    clock.Advance(60);
    // Restarted at 60 ms, the deadline moves from 100 to 160. Nothing fires at 120, one timer
    // fires at 160, and the later 1000 ms show that no second timer was left behind.
    ASSERT_EQ(timer.RestartTimer(7, 100, 'm', 0), 1);
    clock.Advance(60);
    EXPECT_EQ(timer.FireDueTimers(), 0) << "due 100 ms after the restart";
    clock.Advance(40);
    EXPECT_EQ(timer.FireDueTimers(), 1);
    clock.Advance(1000);
    EXPECT_EQ(timer.FireDueTimers(), 0);
    EXPECT_EQ(timer.fired, (std::vector<TimerKey>{7}));
}

}  // namespace
}  // namespace x75
