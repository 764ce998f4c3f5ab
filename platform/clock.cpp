/*
 * Reads time from the operating system and keeps the process-wide default clock. Default looks up
 * the installed clock on each call and falls back to the one SystemClock.
 */
#include "platform/clock.h"

#include <atomic>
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

// Only the pointer is kept, so the clock must outlive its use as the default.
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
    // tm counts years from 1900 and months from 0; nanoseconds are cut down to whole milliseconds.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min,         parts.tm_sec,      static_cast<int>(ts.tv_nsec / 1'000'000)};
}

bool SystemClock::Sleep(Event& wake, std::uint32_t ms) { return wake.WaitRealFor(std::chrono::milliseconds(ms)); }

}  // namespace platform
