#pragma once
// A settable event in the manner the link code was designed around: set and
// reset by any thread, waited on with or without a time limit, and waited on
// in groups (WaitAny). Waits with a time limit run on a Clock, so tests can
// replace real time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

class Clock;

class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset reset = Reset::Manual, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void ResetEvent();
    bool IsSet() const;

    // Waits until set; an auto-reset event is cleared by the wait that sees it.
    void Wait();
    // Waits at most `ms` of `clock`'s time; true when the event was set.
    bool WaitFor(Clock& clock, std::uint32_t ms);

    // Index of the first set event, waiting for one without a time limit.
    static std::size_t WaitAny(std::span<Event* const> events);

    // For Clock implementations. Each waits until the event is set (taking
    // it as Wait does; true then) or until its own end: `ms` of real time,
    // or `due` holding (looked at under the event's lock whenever the event
    // is set or kicked). Kick wakes such waiters without changing the state.
    // `taken` runs under the event's lock when the wait takes the event, so
    // a clock can tell a woken sleeper from one that still sleeps.
    bool WaitRealFor(std::chrono::milliseconds ms);
    bool WaitUntilSetOr(const std::function<bool()>& due, const std::function<void()>& taken = {});
    void Kick();

private:
    struct Waiter;

    bool TakeLocked();  // reads the state and clears an auto-reset event

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Waiter*> groupWaiters_;  // WaitAny callers
    bool set_;
    const Reset reset_;
};

}  // namespace platform
