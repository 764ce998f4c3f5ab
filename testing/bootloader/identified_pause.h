#pragma once
// Skips, on a SkipClock under the PC's side, the pause in which the PC,
// having answered the boot loader's identification, waits before its first
// command: a step at a time, only while the emulator is identified, has had
// no frame and nothing moves on the line, and never more than the pause in
// all, so that an answer's wait is never cut short.
#include <cstdint>

#include "testing/bootloader/boot_emulator.h"
#include "testing/clock/skip_clock.h"

namespace bootemu {

class IdentifiedPauseSkip {
public:
    IdentifiedPauseSkip(platform::SkipClock& clock, std::uint64_t pauseMs, std::uint64_t stepMs)
        : clock_(clock), pauseMs_(pauseMs), stepMs_(stepMs) {}

    // For a new emulator: the whole pause may be skipped again.
    void Restart() { skipped_ = 0; }

    // Call while waiting for the PC.
    void Step(const BootLoaderEmulator& emulator) {
        if (skipped_ >= pauseMs_ || !emulator.Identified() || !emulator.Frames().empty()) return;
        if (!emulator.LineQuiet([] { return true; })) return;
        clock_.Skip(stepMs_);
        skipped_ += stepMs_;
    }

private:
    platform::SkipClock& clock_;
    std::uint64_t pauseMs_, stepMs_;
    std::uint64_t skipped_ = 0;
};

}  // namespace bootemu
