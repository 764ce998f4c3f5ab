#pragma once
// A clock that runs with real time, and that a test can move ahead at once
// to skip a wait it knows cannot end otherwise (the peer is silent). Unlike
// ManualClock, everything that merely takes time keeps working while the
// test does not step it, so it can stand under a whole built library.
#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

class SkipClock final : public Clock {
public:
    std::uint64_t NowMs() const override { return Clock::System().NowMs() + skipped_.load(); }
    LocalTime LocalNow() const override { return Clock::System().LocalNow(); }
    // Ends early when `wake` is set or when a skip reaches the deadline.
    bool Sleep(Event& wake, std::uint32_t ms) override;

    void Skip(std::uint64_t ms) { skipped_.fetch_add(ms); }

private:
    std::atomic<std::uint64_t> skipped_{0};
};

}  // namespace platform
