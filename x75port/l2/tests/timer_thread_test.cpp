// Layer 2's timers on the device's real timer thread: the acknowledgement
// delay of the configured row, run on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "x75port/l2/baud_rate_table.h"
#include "x75port/l2/tests/stack_fixture.h"
#include "testing/clock/manual_clock.h"

namespace x75::test {
namespace {

using namespace std::chrono_literals;

// Polls in real time because the awaited frame is sent from the timer thread, which the manual
// clock does not make synchronous with the test. TakeSent empties the recorder, so frames that do
// not match are gone afterwards.
bool WaitForFrame(TestStack& stack, const Bytes& frame, std::chrono::milliseconds limit = 2s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<Bytes> seen;
    while (std::chrono::steady_clock::now() < end) {
        for (auto& f : stack.TakeSent()) {
            if (f == frame) return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(L2TimerThread, AcknowledgesAfterTheRowsDelay) {
    platform::ManualClock clock;
    TestStack stack(kNewBuild, clock);
    stack.StartTimers();
    ASSERT_TRUE(clock.WaitForSleepers(1));
    stack.Receive(Bytes{1, 0x7F});
    stack.Receive(Bytes{1, 0x00, 0x00, 0x60, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(stack.TakeSent(), (std::vector<Bytes>{{1, 0x73}}));
    const std::uint32_t delay = BaudRateTable[kInitialLayer2Row].ackDelayMs;
    // Stops one millisecond short, so an acknowledgement sent too early fails the test.
    ASSERT_TRUE(clock.AdvanceAndSettle(delay - 1));
    EXPECT_TRUE(stack.TakeSent().empty());
    ASSERT_TRUE(clock.AdvanceAndSettle(1));
    EXPECT_TRUE(WaitForFrame(stack, Bytes{1, 0x01, 0x02})) << "RR response, N(R) 1, on the timer thread";
}

}  // namespace
}  // namespace x75::test
