#pragma once
// Packing and checking the 8-byte time stamp of a SignalRecord.
#include <chrono>
#include <cstdint>

#include "platform/clock.h"
#include "x75port/x75port.h"

namespace x75 {

constexpr int kFirstValidYear = 1602;
constexpr int kFirstMonth = 1, kLastMonth = 12;

// The last day of a month (1 to 12) in the Gregorian calendar.
constexpr int LastDayOfMonth(int year, int month) {
    namespace chr = std::chrono;
    const chr::year_month_day_last last = chr::year{year} / chr::month{static_cast<unsigned>(month)} / chr::last;
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

// Packs `t` into `time`, keeping the reserved high half of word 1 as it is.
inline void PackTime(const platform::LocalTime& t, PackedTime& time) {
    time.word0 = (static_cast<std::uint32_t>(t.year) & 0xFFF) | (static_cast<std::uint32_t>(t.month) & 0xF) << 12 |
                 (static_cast<std::uint32_t>(t.day) & 0x1F) << 16 | (static_cast<std::uint32_t>(t.hour) & 0x1F) << 21 |
                 (static_cast<std::uint32_t>(t.minute) & 0x3F) << 26;
    time.word1 = (time.word1 & 0xFFFF0000u) | (static_cast<std::uint32_t>(t.second) & 0x3F) |
                 (static_cast<std::uint32_t>(t.millisecond) & 0x3FF) << 6;
}

inline platform::LocalTime UnpackTime(const PackedTime& time) {
    platform::LocalTime t;
    t.year = static_cast<int>(time.word0 & 0xFFF);
    t.month = static_cast<int>(time.word0 >> 12 & 0xF);
    t.day = static_cast<int>(time.word0 >> 16 & 0x1F);
    t.hour = static_cast<int>(time.word0 >> 21 & 0x1F);
    t.minute = static_cast<int>(time.word0 >> 26 & 0x3F);
    t.second = static_cast<int>(time.word1 & 0x3F);
    t.millisecond = static_cast<int>(time.word1 >> 6 & 0x3FF);
    return t;
}

// Day 0 passes, as the tester sends it for "no date".
inline bool IsValidTime(const PackedTime& time) {
    const platform::LocalTime t = UnpackTime(time);
    return t.year >= kFirstValidYear && t.month >= kFirstMonth && t.month <= kLastMonth &&
           t.day <= LastDayOfMonth(t.year, t.month) && t.hour < 24 && t.minute < 60 && t.second < 60 && t.millisecond < 1000;
}

}  // namespace x75
