/*
 * Checks how events are set, taken and waited for, singly and as a group. WaitAny answers with an
 * index into the pointer array, so the expected numbers follow the array's order.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/clock.h"

namespace platform {
namespace {

TEST(Event, ManualResetStaysSetAutoResetIsTakenByOneWait) {
    Event manual(Event::Reset::Manual);
    manual.Set();
    manual.Wait();
    EXPECT_TRUE(manual.IsSet());

    Event autoReset(Event::Reset::Auto, true);
    autoReset.Wait();
    EXPECT_FALSE(autoReset.IsSet());
}

TEST(Event, WaitAnyReturnsTheEventSetByAnotherThread) {
    Event a, b, c;
    std::array<Event*, 3> all{&a, &b, &c};
    // The set may come before or after WaitAny begins; an event stays set until a wait takes it,
    // so both orders give 1.
    std::thread setter([&] { b.Set(); });
    EXPECT_EQ(Event::WaitAny(all), 1u);
    setter.join();
}

TEST(Event, WaitAnyPrefersTheLowestSetIndex) {
    Event a, b(Event::Reset::Manual, true), c(Event::Reset::Manual, true);
    std::array<Event*, 3> all{&a, &b, &c};
    EXPECT_EQ(Event::WaitAny(all), 1u);
}

TEST(Event, SystemClockWaitTimesOutWhenNotSet) {
    Event e;
    EXPECT_FALSE(e.WaitFor(Clock::System(), 10));
    e.Set();
    EXPECT_TRUE(e.WaitFor(Clock::System(), 10));
}

}  // namespace
}  // namespace platform
