#pragma once
// The clock of tests: time moves only when the test says so. It stands in
// for platform's SystemClock (install it with Clock::SetDefault or pass it
// to the object under test); it keeps platform's namespace as the clock
// double of that layer.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace platform {

// A clock that moves only when a test calls Advance().
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t startMs = 1'000'000);

    std::uint64_t NowMs() const override { return now_.load(); }
    LocalTime LocalNow() const override;
    bool Sleep(Event& wake, std::uint32_t ms) override;

    void SetLocalTime(const LocalTime& t);
    void Advance(std::uint64_t ms);
    // Advances, then waits (in real time, at most `realMs`) until `sleepers`
    // threads sleep again and none of them is due or woken: whatever the step
    // made due, and whatever woke a sleeper before it, has run.
    bool AdvanceAndSettle(std::uint64_t ms, std::size_t sleepers = 1, std::uint32_t realMs = 5000);
    // Blocks (in real time, at most `realMs`) until `count` threads sleep on this clock.
    bool WaitForSleepers(std::size_t count, std::uint32_t realMs = 5000);
    // How many sleeps have begun on this clock: each is one wake-up of a sleeper.
    std::size_t SleepsBegun() const;
    // The earliest end of a sleep under way (nullopt: nobody sleeps).
    std::optional<std::uint64_t> EarliestDeadline() const;

private:
    std::atomic<std::uint64_t> now_;
    mutable std::mutex mutex_;
    std::condition_variable sleepersChanged_;
    struct Sleeper {
        Event* event;
        std::uint64_t deadline;
        const std::atomic<bool>* woken;  // set when the sleep took its event
    };
    std::vector<Sleeper> sleepers_;
    std::size_t sleepsBegun_ = 0;
    LocalTime local_;
};
}  // namespace platform
