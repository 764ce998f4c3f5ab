#pragma once
// Moves a ManualClock in small steps while the bytes fly in real time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "testing/clock/manual_clock.h"

namespace loader_test {

// Advances `clock` by `stepMs` per real millisecond until `done` holds (at most `realMs` of real time).
inline bool StepClockUntil(platform::ManualClock& clock, std::uint64_t stepMs, const std::function<bool()>& done,
                           int realMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        clock.Advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// As StepClockUntil, but the clock moves only while `quiet` holds (nothing
// under way on the line) and each step waits until what it made due has run
// on the `sleepers()` timer threads: however slow the machine, a time-out
// fires only for a silence, never for an answer still on its way.
inline bool StepQuietClockUntil(platform::ManualClock& clock, std::uint64_t stepMs, const std::function<bool()>& done,
                                const std::function<bool()>& quiet, const std::function<std::size_t()>& sleepers,
                                int realMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (quiet()) clock.AdvanceAndSettle(stepMs, sleepers());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace loader_test
