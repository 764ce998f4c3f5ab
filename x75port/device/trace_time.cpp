#include "x75port/device/trace_time.h"

#include "x75port/packed_time.h"

namespace x75 {

namespace {

constexpr std::uint64_t k100nsPerMs = 10'000;
constexpr std::uint64_t kMsPerSecond = 1000, kSecondsPerDay = 86400;
constexpr std::int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

static_assert(DaysFromCivil(1601, 1, 1) == -kDaysFrom1601To1970);

}  // namespace

void CTraceTime::SetReference(const PackedTime& time, std::uint32_t tick) {
    reference100ns_ = PackedTimeToFileTime(time);
    msPerTick_ = kMsPerTick;
    lastTick_ = tick;
}

void CTraceTime::SetReferenceToNow(std::uint32_t tick) { SetReference(GetLocalPackedTime(), tick); }

void CTraceTime::Advance(std::uint32_t tick) {
    if (!reference100ns_) return;
    const std::uint32_t ticks = tick - lastTick_;
    *reference100ns_ += static_cast<std::uint64_t>(ticks) * msPerTick_ * k100nsPerMs;
    lastTick_ = tick;
}

PackedTime CTraceTime::Current() const {
    if (!reference100ns_) return GetLocalPackedTime();
    PackedTime t{};
    FileTimeToPackedTime(*reference100ns_, t);
    return t;
}

PackedTime CTraceTime::GetLocalPackedTime() const {
    PackedTime t{};
    PackTime(clock_.LocalNow(), t);
    return t;
}

std::uint64_t CTraceTime::PackedTimeToFileTime(const PackedTime& time) {
    const platform::LocalTime t = UnpackTime(time);
    const std::int64_t days =
        DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day == 0 ? 1 : t.day)) +
        kDaysFrom1601To1970;
    const std::uint64_t seconds = static_cast<std::uint64_t>(days) * kSecondsPerDay +
                                  static_cast<std::uint64_t>(t.hour * 3600 + t.minute * 60 + t.second);
    return (seconds * kMsPerSecond + static_cast<std::uint64_t>(t.millisecond)) * k100nsPerMs;
}

void CTraceTime::FileTimeToPackedTime(std::uint64_t fileTime, PackedTime& into) {
    std::uint64_t ms = fileTime / k100nsPerMs;
    platform::LocalTime t;
    t.millisecond = static_cast<int>(ms % kMsPerSecond);
    std::uint64_t seconds = ms / kMsPerSecond;
    std::uint64_t days = seconds / kSecondsPerDay;
    seconds %= kSecondsPerDay;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    CivilFromDays(static_cast<std::int64_t>(days) - kDaysFrom1601To1970, t.year, t.month, t.day);
    PackTime(t, into);
}

bool CTraceTime::IsValidPackedTime(const PackedTime& time) { return IsValidTime(time); }

}  // namespace x75
