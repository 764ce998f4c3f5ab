#pragma once
// A small table of one-shot millisecond timers served by one worker thread.
// The thread sleeps until the earliest timer is due, and is woken when a
// timer is set that is due before that (or when it is stopped); with no
// timer running it does not wake at all. It fires the timers that are due
// and calls OnTimer on that thread, never under the table lock, so OnTimer
// may set and stop timers. Ids and owners are pointer-sized, so an object
// can key its timers by its own address.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "x75port/runtime/poll_thread.h"

namespace x75 {

using TimerKey = std::intptr_t;

struct tagTIMER_FIELD {
    bool active = false;
    std::uint64_t startTick = 0;  // Clock::NowMs() when set
    std::int32_t duration = 0;    // ms
    std::int32_t remaining = 0;   // ms
    TimerKey id = 0;
    TimerKey owner = 0;
};

// Whether a timer that fired `lateMs` after its duration was late by that
// whole duration or more. Compared without dividing, so a timer of duration
// 0 is never late by its duration.
constexpr bool LateByFullDuration(std::uint64_t lateMs, std::int32_t durationMs) {
    return durationMs > 0 && lateMs >= static_cast<std::uint64_t>(durationMs);
}

struct TimerStatistics {
    std::uint32_t set = 0, stopped = 0, fired = 0;
};

class CTimer : public CPollTrread {
public:
    static constexpr std::uint32_t kDefaultPollLimitMs = 100;
    static constexpr std::size_t kDefaultSlots = 10;
    static constexpr char kUnitSeconds = 's';

    // The table keeps its last slot unused, as callers have always been given slots - 1 timers.
    // The poll limit is kept for the callers' sake: the thread needs no poll.
    explicit CTimer(std::uint32_t pollLimitMs = kDefaultPollLimitMs, std::size_t slots = kDefaultSlots,
                    platform::Clock& clock = platform::Clock::Default());
    ~CTimer() override;

    // Starts the timer thread; call once the derived object is fully built.
    void StartTimerThread();
    void StopTimerThread() { Stop(); }

    // value in seconds when unit is 's', else in milliseconds. 1 when set, 0 when the table is full.
    int SetTimer(TimerKey id, std::int32_t value, char unit, TimerKey owner);
    // Stops every running timer with this id and owner; returns how many.
    int KillTimer(TimerKey id, TimerKey owner);
    // KillTimer, then SetTimer, under one lock: the protocol restarts its
    // timers with every frame.
    int RestartTimer(TimerKey id, std::int32_t value, char unit, TimerKey owner);
    // KillTimer of `stopId`, then RestartTimer of `startId`, under one lock.
    int SwitchTimer(TimerKey stopId, TimerKey startId, std::int32_t value, char unit, TimerKey owner);

    // Whether a timer with this id and owner is running (for tests of the timers' users).
    bool TimerRunning(TimerKey id, TimerKey owner) const;
    // Fires the due timers on the calling thread, earliest first; returns how
    // many fired. For tests that move a ManualClock without the timer thread.
    int FireDueTimers();

    TimerStatistics Statistics() const;
    platform::Clock& TimerClock() const { return clock_; }

protected:
    // Runs on the timer thread for each timer that fires.
    virtual void OnTimer(TimerKey id, TimerKey owner, std::int32_t duration) = 0;
    // How late a firing was (ms past its duration); the old build beeps when late by a whole duration.
    virtual void OnLateTimer(const tagTIMER_FIELD& slot, std::uint64_t lateMs) {}

    int OnEvent(std::size_t index) override;
    void WakeForStop() override { wake_.Set(); }

private:
    int TimerExpired(const tagTIMER_FIELD& slot, std::uint64_t now);
    std::size_t UsableSlots() const { return table_.size() - 1; }
    int KillLocked(TimerKey id, TimerKey owner);
    int SetLocked(TimerKey id, std::int32_t value, char unit, TimerKey owner);

    platform::Clock& clock_;
    std::vector<tagTIMER_FIELD> table_;
    platform::Event timerEvent_{platform::Event::Reset::Manual, true};  // always signalled
    platform::Event wake_{platform::Event::Reset::Auto};               // a new timer or a stop
    mutable std::mutex tableLock_;
    TimerStatistics stats_;
    // When the thread wakes next on its own (clock ms; guarded by tableLock_).
    // A timer due later needs no wake-up: the thread looks at the table then.
    std::uint64_t wakeAt_ = 0;
};

}  // namespace x75
