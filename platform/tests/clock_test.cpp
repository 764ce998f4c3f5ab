/*
 * Checks the manual clock, the system clock and the replaceable default clock. The sleeping tests
 * keep one order: start a sleeper thread, wait until the clock counts it, advance time or set the
 * event, then join before the final result is read.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event.h"
#include "testing/clock/manual_clock.h"

namespace platform {
namespace {

TEST(ManualClock, SleepEndsOnlyWhenTheClockReachesTheDeadline) {
    ManualClock clock;
    Event wake;
    std::atomic<int> result{-1};
    std::thread sleeper([&] { result = clock.Sleep(wake, 2000) ? 1 : 0; });
    // Advancing before the sleeper is registered would put its deadline at 1999 + 2000, which this
    // test never reaches, so the join would hang.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(1999);
    // Real time in which a sleeper woken too early could store its result.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), -1);
    clock.Advance(1);
    sleeper.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(ManualClock, SetEventWakesASleeperEarly) {
    ManualClock clock;
    Event wake;
    std::atomic<int> result{-1};
    std::thread sleeper([&] { result = clock.Sleep(wake, 100000) ? 1 : 0; });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    wake.Set();
    sleeper.join();
    EXPECT_EQ(result.load(), 1);
}

TEST(SystemClock, IsMonotonicAndGivesAPlausibleLocalTime) {
    Clock& c = Clock::System();
    auto a = c.NowMs();
    auto b = c.NowMs();
    EXPECT_LE(a, b);
    LocalTime t = c.LocalNow();
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
}

TEST(Clock, DefaultCanBeReplacedAndRestored) {
    ManualClock manual(42);
    Clock::SetDefault(&manual);
    EXPECT_EQ(Clock::Default().NowMs(), 42u);
    // Must come before `manual` leaves scope, or the default would dangle.
    Clock::SetDefault(nullptr);
    EXPECT_EQ(&Clock::Default(), &Clock::System());
}

}  // namespace
}  // namespace platform
