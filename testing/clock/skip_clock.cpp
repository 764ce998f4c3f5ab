#include "testing/clock/skip_clock.h"

#include <algorithm>
#include <chrono>

#include "platform/event.h"

namespace platform {

namespace {
// How often a sleeper looks whether a skip has reached its deadline: a skip
// takes effect within this much real time.
constexpr std::uint64_t kSkipLookMs = 5;
}  // namespace

bool SkipClock::Sleep(Event& wake, std::uint32_t ms) {
    const std::uint64_t deadline = NowMs() + ms;
    for (std::uint64_t now = NowMs(); now < deadline; now = NowMs()) {
        const std::uint64_t slice = std::min(deadline - now, kSkipLookMs);
        if (wake.WaitRealFor(std::chrono::milliseconds(slice))) return true;
    }
    return false;
}

}  // namespace platform
