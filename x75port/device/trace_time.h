#pragma once
// The reference clock that dates the tester's signals. The tester stamps its
// signals with a 10 ms tick; once a reference time is known (from the
// tester's clock signal, or the PC's clock), a tick is turned into a time by
// moving the reference on by the ticks that passed since the last one.
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "x75port/x75port.h"

namespace x75 {

class CTraceTime {
public:
    static constexpr std::uint32_t kMsPerTick = 10;
    static constexpr std::uint32_t kNoTick = 0xFFFFFFFF;

    explicit CTraceTime(platform::Clock& clock = platform::Clock::Default()) : clock_(clock) {}

    bool HasReference() const { return reference100ns_.has_value(); }
    // The reference becomes `time` at device tick `tick`.
    void SetReference(const PackedTime& time, std::uint32_t tick);
    // The reference becomes the PC's local time now, at device tick `tick`.
    void SetReferenceToNow(std::uint32_t tick);
    // Moves the reference on by the ticks since the last one (unsigned, so a wrap is fine).
    void Advance(std::uint32_t tick);
    // The reference time, or local time now when there is none.
    PackedTime Current() const;

    PackedTime GetLocalPackedTime() const;
    static std::uint64_t PackedTimeToFileTime(const PackedTime& time);
    // Keeps the upper 16 bits of `into.word1`.
    static void FileTimeToPackedTime(std::uint64_t fileTime, PackedTime& into);
    static bool IsValidPackedTime(const PackedTime& time);

private:
    platform::Clock& clock_;
    std::optional<std::uint64_t> reference100ns_;  // 100 ns units since 1601-01-01
    std::uint32_t msPerTick_ = 0;
    std::uint32_t lastTick_ = kNoTick;
};

}  // namespace x75
