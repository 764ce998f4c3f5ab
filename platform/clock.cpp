#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/event.h"

namespace platform {

namespace {
std::atomic<Clock*> g_default{nullptr};
}

Clock& Clock::System() {
    static SystemClock clock;
    return clock;
}

Clock& Clock::Default() {
    Clock* c = g_default.load();
    return c != nullptr ? *c : System();
}

void Clock::SetDefault(Clock* clock) { g_default.store(clock); }

std::uint64_t SystemClock::NowMs() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LocalTime SystemClock::LocalNow() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min,         parts.tm_sec,      static_cast<int>(ts.tv_nsec / 1'000'000)};
}

bool SystemClock::Sleep(Event& wake, std::uint32_t ms) {
    std::unique_lock lock(wake.mutex_);
    bool woken = wake.changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return wake.set_; });
    if (woken) wake.TakeLocked();
    return woken;
}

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
    const std::uint64_t deadline = now_.load() + ms;
    {
        std::lock_guard lock(mutex_);
        sleepers_.push_back({&wake, deadline});
        sleepersChanged_.notify_all();
    }
    bool woken;
    {
        std::unique_lock lock(wake.mutex_);
        wake.changed_.wait(lock, [&] { return wake.set_ || now_.load() >= deadline; });
        woken = wake.TakeLocked();
    }
    std::lock_guard lock(mutex_);
    sleepers_.erase(std::find_if(sleepers_.begin(), sleepers_.end(), [&](const Sleeper& s) { return s.event == &wake; }));
    sleepersChanged_.notify_all();
    return woken;
}

void ManualClock::Advance(std::uint64_t ms) {
    now_.fetch_add(ms);
    // A sleeper unregisters under mutex_ only after its wait ended, so every
    // listed event stays alive while it is kicked.
    std::lock_guard lock(mutex_);
    for (const Sleeper& s : sleepers_) s.event->Kick();
}

bool ManualClock::AdvanceAndSettle(std::uint64_t ms, std::size_t sleepers, std::uint32_t realMs) {
    Advance(ms);
    std::unique_lock lock(mutex_);
    return sleepersChanged_.wait_for(lock, std::chrono::milliseconds(realMs), [&] {
        const std::uint64_t now = now_.load();
        return sleepers_.size() >= sleepers &&
               std::none_of(sleepers_.begin(), sleepers_.end(), [&](const Sleeper& s) { return s.deadline <= now; });
    });
}

bool ManualClock::WaitForSleepers(std::size_t count, std::uint32_t realMs) {
    std::unique_lock lock(mutex_);
    return sleepersChanged_.wait_for(lock, std::chrono::milliseconds(realMs),
                                     [&] { return sleepers_.size() >= count; });
}

}  // namespace platform
