/*
 * Implements an event on a mutex and a condition variable, with automatic or manual reset. Single
 * waits sleep on the event itself, while WaitAny registers a Waiter with several events and Set
 * wakes both kinds. WaitFor goes through the clock, and the system clock comes back to
 * WaitRealFor.
 */
#include "platform/event.h"

#include <algorithm>

#include "platform/clock.h"

namespace platform {

// A WaitAny caller registers one of these with each event it waits on.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    // Remembers a Set that comes between WaitAny's scan and its sleep, which would otherwise be
    // lost.
    bool kicked = false;
};

Event::Event(Reset reset, bool initiallySet) : set_(initiallySet), reset_(reset) {}

void Event::Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
    for (Waiter* w : groupWaiters_) {
        std::lock_guard wl(w->mutex);
        w->kicked = true;
        w->cv.notify_all();
    }
}

void Event::ResetEvent() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::TakeLocked() {
    if (!set_) return false;
    if (reset_ == Reset::Auto) set_ = false;
    return true;
}

// Wakes the sleepers without setting the event, so that WaitUntilSetOr tests its due condition
// again.
void Event::Kick() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void Event::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
    TakeLocked();
}

bool Event::WaitFor(Clock& clock, std::uint32_t ms) { return clock.Sleep(*this, ms); }

bool Event::WaitRealFor(std::chrono::milliseconds ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, ms, [this] { return set_; }) && TakeLocked();
}

bool Event::WaitUntilSetOr(const std::function<bool()>& due, const std::function<void()>& taken) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return set_ || due(); });
    const bool woken = TakeLocked();
    // Runs under the event's mutex, so the callback must not call this event's methods.
    if (woken && taken) taken();
    return woken;
}

std::size_t Event::WaitAny(std::span<Event* const> events) {
    Waiter waiter;
    for (Event* e : events) {
        std::lock_guard lock(e->mutex_);
        e->groupWaiters_.push_back(&waiter);
    }
    std::size_t found = events.size();
    while (found == events.size()) {
        // Where several events are set, the first in the span wins and the others stay set.
        for (std::size_t i = 0; i < events.size() && found == events.size(); ++i) {
            std::lock_guard lock(events[i]->mutex_);
            if (events[i]->TakeLocked()) found = i;
        }
        if (found != events.size()) break;
        std::unique_lock wl(waiter.mutex);
        waiter.cv.wait(wl, [&] { return waiter.kicked; });
        waiter.kicked = false;
    }
    // The waiter lives on this stack, so each event must forget it before the return.
    for (Event* e : events) {
        std::lock_guard lock(e->mutex_);
        auto& v = e->groupWaiters_;
        v.erase(std::remove(v.begin(), v.end(), &waiter), v.end());
    }
    return found;
}

}  // namespace platform
