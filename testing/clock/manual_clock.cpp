/*
 * A clock whose time moves only when a test advances it. Sleep lists the sleeper with its deadline
 * and waits on its event; Advance moves the time and kicks the listed events so that each wait
 * looks at its deadline again. The list is guarded by mutex_, and sleepersChanged_ tells waiting
 * tests when it changes. Advancing leaves the local time alone, which changes through
 * SetLocalTime.
 */
#include "testing/clock/manual_clock.h"

#include <algorithm>
#include <chrono>

#include "platform/event.h"

namespace platform {

ManualClock::ManualClock(std::uint64_t startMs)
    : now_(startMs), local_{2026, 1, 1, 12, 0, 0, 0} {}

LocalTime ManualClock::LocalNow() const {
    std::lock_guard lock(mutex_);
    return local_;
}

void ManualClock::SetLocalTime(const LocalTime& t) {
    std::lock_guard lock(mutex_);
    local_ = t;
}

bool ManualClock::Sleep(Event& wake, std::uint32_t ms) {
    // Fixed before the sleeper is listed, so an Advance in between still counts towards this
    // sleep.
    const std::uint64_t deadline = now_.load() + ms;
    std::atomic<bool> woken{false};
    {
        std::lock_guard lock(mutex_);
        sleepers_.push_back({&wake, deadline, &woken});
        ++sleepsBegun_;
        sleepersChanged_.notify_all();
    }
    const bool set = wake.WaitUntilSetOr([&] { return now_.load() >= deadline; }, [&] { woken.store(true); });
    std::lock_guard lock(mutex_);
    // The entry is found by its event, so an event may have one sleeper at a time. It has to go
    // before this returns, because it points to `woken` on this stack.
    sleepers_.erase(std::find_if(sleepers_.begin(), sleepers_.end(), [&](const Sleeper& s) { return s.event == &wake; }));
    sleepersChanged_.notify_all();
    return set;
}

void ManualClock::Advance(std::uint64_t ms) {
    // The time moves before the kicks, so that a kicked sleeper sees the new value.
    now_.fetch_add(ms);
    // A sleeper unregisters under mutex_ only after its wait ended, so every
    // listed event stays alive while it is kicked.
    std::lock_guard lock(mutex_);
    for (const Sleeper& s : sleepers_) s.event->Kick();
}

// Returns true once at least `sleepers` are asleep and none of them is about to wake, false after
// `realMs` of real time. From 1000, advancing 50 makes a deadline of 1050 due; that sleeper must
// leave the list, and sleep again if it is to be counted.
bool ManualClock::AdvanceAndSettle(std::uint64_t ms, std::size_t sleepers, std::uint32_t realMs) {
    Advance(ms);
    std::unique_lock lock(mutex_);
    return sleepersChanged_.wait_for(lock, std::chrono::milliseconds(realMs), [&] {
        const std::uint64_t now = now_.load();
        // A sleeper whose event is set, or was just taken, wakes as surely as one that is due.
        return sleepers_.size() >= sleepers && std::none_of(sleepers_.begin(), sleepers_.end(), [&](const Sleeper& s) {
                   return s.deadline <= now || s.event->IsSet() || s.woken->load();
               });
    });
}

bool ManualClock::WaitForSleepers(std::size_t count, std::uint32_t realMs) {
    std::unique_lock lock(mutex_);
    return sleepersChanged_.wait_for(lock, std::chrono::milliseconds(realMs),
                                     [&] { return sleepers_.size() >= count; });
}

// Can lie in the past while a due sleeper has not yet left the list.
std::optional<std::uint64_t> ManualClock::EarliestDeadline() const {
    std::lock_guard lock(mutex_);
    if (sleepers_.empty()) return std::nullopt;
    return std::min_element(sleepers_.begin(), sleepers_.end(),
                            [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; })
        ->deadline;
}

// Counts sleeps ever begun and does not drop when they end, so a test can notice a new sleep even
// if the number of sleepers is the same.
std::size_t ManualClock::SleepsBegun() const {
    std::lock_guard lock(mutex_);
    return sleepsBegun_;
}
}  // namespace platform
