/*
 * Keeps the timers in a fixed table under one lock and fires them from a worker thread or from a
 * direct call. The public setters lock the table and share SetLocked and KillLocked, so a restart
 * is one step to other threads. The worker runs OnEvent again and again: it fires what is due,
 * works out the nearest deadline, publishes it in wakeAt_ and sleeps on wake_. SetLocked compares
 * a new deadline with wakeAt_ to decide whether the sleeper must be woken. Both ways of firing go
 * through TimerExpired, which calls OnTimer without the lock.
 */
#include "x75port/runtime/timer.h"

#include <algorithm>
#include <array>

namespace x75 {

namespace {
constexpr std::int32_t kMsPerSecond = 1000;
// The longest sleep: far beyond any timer (the longest is minutes), so a
// thread with no timer running sleeps until it is woken.
constexpr std::uint64_t kSleepUntilWoken = UINT32_MAX;
}

// At least two slots, since one is kept unused and UsableSlots must not fall to zero.
CTimer::CTimer(std::uint32_t, std::size_t slots, platform::Clock& clock)
    : clock_(clock), table_(std::max<std::size_t>(slots, 2)) {}

// Too late for a derived class's own data, so a class that starts the thread also stops it in its
// own destructor.
CTimer::~CTimer() { StopTimerThread(); }

// The event is always signalled, so waiting on it does not hold the thread back; the real wait is
// the sleep inside OnEvent.
void CTimer::StartTimerThread() {
    std::array<platform::Event*, 1> handles{&timerEvent_};
    Start(handles);
}

int CTimer::SetTimer(TimerKey id, std::int32_t value, char unit, TimerKey owner) {
    std::lock_guard lock(tableLock_);
    return SetLocked(id, value, unit, owner);
}

int CTimer::KillTimer(TimerKey id, TimerKey owner) {
    std::lock_guard lock(tableLock_);
    return KillLocked(id, owner);
}

int CTimer::RestartTimer(TimerKey id, std::int32_t value, char unit, TimerKey owner) {
    std::lock_guard lock(tableLock_);
    // When the timer was running, this frees the slot that the next call needs, so a restart then
    // succeeds even with a full table.
    KillLocked(id, owner);
    return SetLocked(id, value, unit, owner);
}

int CTimer::SwitchTimer(TimerKey stopId, TimerKey startId, std::int32_t value, char unit, TimerKey owner) {
    std::lock_guard lock(tableLock_);
    KillLocked(stopId, owner);
    KillLocked(startId, owner);
    return SetLocked(startId, value, unit, owner);
}

int CTimer::SetLocked(TimerKey id, std::int32_t value, char unit, TimerKey owner) {
    const std::int32_t ms = unit == kUnitSeconds ? value * kMsPerSecond : value;
    for (std::size_t i = 0; i < UsableSlots(); ++i) {
        tagTIMER_FIELD& slot = table_[i];
        if (slot.active) continue;
        const std::uint64_t now = clock_.NowMs();
        slot = tagTIMER_FIELD{true, now, ms, ms, id, owner};
        ++stats_.set;
        // A negative duration counts as 0, which makes the timer due at once.
        const std::uint64_t due = now + static_cast<std::uint64_t>(std::max(ms, 0));
        // With wakeAt_ at 10000 a timer due at 4000 wakes the thread, and one due at 12000 does
        // not, as the thread rescans the table at 10000 anyway. Before the first pass wakeAt_ is 0
        // and no wake-up is needed, because the thread reads the table before it sleeps.
        if (due < wakeAt_) {
            wakeAt_ = due;
            wake_.Set();
        }
        return 1;
    }
    return 0;
}

// Leaves wakeAt_ as it is: the thread may wake at the old deadline, find nothing due and sleep
// again.
int CTimer::KillLocked(TimerKey id, TimerKey owner) {
    int stopped = 0;
    for (std::size_t i = 0; i < UsableSlots(); ++i) {
        tagTIMER_FIELD& slot = table_[i];
        if (slot.active && slot.id == id && slot.owner == owner) {
            slot.active = false;
            ++stopped;
        }
    }
    stats_.stopped += static_cast<std::uint32_t>(stopped);
    return stopped;
}

bool CTimer::TimerRunning(TimerKey id, TimerKey owner) const {
    std::lock_guard lock(tableLock_);
    for (std::size_t i = 0; i < UsableSlots(); ++i) {
        const tagTIMER_FIELD& slot = table_[i];
        if (slot.active && slot.id == id && slot.owner == owner) return true;
    }
    return false;
}

int CTimer::FireDueTimers() {
    int fired = 0;
    for (;;) {
        // A copy, because the slot may be reused once the lock is released. Each round scans
        // afresh, so timers that OnTimer set or stopped are taken into account.
        tagTIMER_FIELD due{};
        const std::uint64_t now = clock_.NowMs();
        {
            std::lock_guard lock(tableLock_);
            std::uint64_t earliest = UINT64_MAX;
            for (std::size_t i = 0; i < UsableSlots(); ++i) {
                const tagTIMER_FIELD& slot = table_[i];
                const std::uint64_t at = slot.startTick + static_cast<std::uint64_t>(std::max(slot.duration, 0));
                // The strict comparison lets the lower slot go first when two deadlines are equal.
                if (slot.active && at <= now && at < earliest) {
                    earliest = at;
                    due = slot;
                }
            }
            if (earliest == UINT64_MAX) return fired;
        }
        fired += TimerExpired(due, now);
    }
}

TimerStatistics CTimer::Statistics() const {
    std::lock_guard lock(tableLock_);
    return stats_;
}

int CTimer::TimerExpired(const tagTIMER_FIELD& slot, std::uint64_t now) {
    // Killing it first tells whether someone stopped it since we looked.
    if (KillTimer(slot.id, slot.owner) == 0) return 0;
    {
        std::lock_guard lock(tableLock_);
        ++stats_.fired;
    }
    const std::uint64_t elapsed = now - slot.startTick;
    const std::uint64_t duration = static_cast<std::uint64_t>(std::max(slot.duration, 0));
    // Set at 5000 for 100 ms and seen at 5250, a timer has 250 ms elapsed and is 150 late. One
    // seen exactly on its deadline is not reported.
    if (elapsed > duration) OnLateTimer(slot, elapsed - duration);
    OnTimer(slot.id, slot.owner, slot.duration);
    return 1;
}

int CTimer::OnEvent(std::size_t) {
    std::unique_lock lock(tableLock_);
    for (std::size_t i = UsableSlots(); i-- > 0;) {
        const tagTIMER_FIELD slot = table_[i];
        if (!slot.active) continue;
        const std::uint64_t now = clock_.NowMs();
        if (now - slot.startTick >= static_cast<std::uint64_t>(std::max(slot.duration, 0))) {
            // TimerExpired takes the same lock itself and calls OnTimer, which may set or stop
            // timers. The table can change meanwhile, so the sleep is computed from a second scan
            // below.
            lock.unlock();
            TimerExpired(slot, now);
            lock.lock();
        }
    }
    // Sleep until the next timer is due, or until SetTimer brings a nearer
    // deadline or a stop comes: with nothing due, nothing wakes the thread.
    std::uint64_t sleepMs = kSleepUntilWoken;
    const std::uint64_t now = clock_.NowMs();
    for (std::size_t i = 0; i < UsableSlots(); ++i) {
        const tagTIMER_FIELD& slot = table_[i];
        if (!slot.active) continue;
        const std::uint64_t due = slot.startTick + static_cast<std::uint64_t>(std::max(slot.duration, 0));
        // A timer that became due during the first scan gives 0, so the thread skips the sleep and
        // fires it on the next pass.
        sleepMs = std::min(sleepMs, due > now ? due - now : 0);
    }
    // Published before the lock is released: a nearer timer set between here and the sleep signals
    // wake_, which stays set until the sleep consumes it.
    wakeAt_ = now + sleepMs;
    lock.unlock();
    if (sleepMs > 0) clock_.Sleep(wake_, static_cast<std::uint32_t>(sleepMs));
    return 1;
}

}  // namespace x75

