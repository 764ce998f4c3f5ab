#pragma once
// Time as the link code sees it: a monotonic millisecond tick, the local wall
// clock, and sleeping on that tick. The timer thread sleeps through a Clock,
// so a test that installs its own clock (testing/clock) runs time-outs of
// seconds in milliseconds without changing the durations the code asks for.
#include <cstdint>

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

}  // namespace platform
