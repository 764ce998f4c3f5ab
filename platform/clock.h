#pragma once
// Time as the link code sees it: a monotonic millisecond tick, the local wall
// clock, and sleeping on that tick. The timer thread sleeps through a Clock,
// so a test that installs a ManualClock runs time-outs of seconds in
// milliseconds without changing the durations the code asks for.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class Event;

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::uint64_t NowMs() const = 0;
    virtual LocalTime LocalNow() const = 0;
    // Sleeps at most `ms` of this clock's time; returns early, with true, when
    // `wake` is set (an auto-reset event is then cleared).
    virtual bool Sleep(Event& wake, std::uint32_t ms) = 0;

    static Clock& System();
    // The clock that objects use when none is passed to them: the system
    // clock unless a test installs another (nullptr restores the system's).
    static Clock& Default();
    static void SetDefault(Clock* clock);
};

class SystemClock final : public Clock {
public:
    std::uint64_t NowMs() const override;
    LocalTime LocalNow() const override;
    bool Sleep(Event& wake, std::uint32_t ms) override;
};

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
    // threads sleep again and none of them is due: whatever the step made due has run.
    bool AdvanceAndSettle(std::uint64_t ms, std::size_t sleepers = 1, std::uint32_t realMs = 5000);
    // Blocks (in real time, at most `realMs`) until `count` threads sleep on this clock.
    bool WaitForSleepers(std::size_t count, std::uint32_t realMs = 5000);

private:
    std::atomic<std::uint64_t> now_;
    mutable std::mutex mutex_;
    std::condition_variable sleepersChanged_;
    struct Sleeper {
        Event* event;
        std::uint64_t deadline;
    };
    std::vector<Sleeper> sleepers_;
    LocalTime local_;
};

}  // namespace platform
