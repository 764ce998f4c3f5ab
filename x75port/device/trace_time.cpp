#include "x75port/device/trace_time.h"

#include <chrono>

#include "x75port/packed_time.h"

namespace x75 {

namespace {

namespace chr = std::chrono;

constexpr std::uint64_t k100nsPerMs = 10'000;
constexpr std::uint64_t kMsPerSecond = 1000, kSecondsPerDay = 86400;
// File times count from the start of 1601.
constexpr chr::sys_days kFileTimeEpoch = chr::year{1601} / chr::January / 1;
// File times reach far past the years that chrono::year holds (to 32767), so
// whole 400-year cycles of the calendar are counted apart.
constexpr int kYearsPerCycle = 400;
constexpr chr::days kDaysPerCycle{146097};

// Days since 1601 of a packed date. Day 0 ("no date") counts as the first;
// a day past the month's end runs on into the next month, a month past
// December into the next year (and month 0 is the December before).
std::int64_t DaysSinceEpoch(int year, int month, int day) {
    const chr::year_month yearMonth = chr::year{year} / chr::January + chr::months{month - 1};
    const chr::sys_days date = chr::sys_days{yearMonth / 1} + chr::days{(day == 0 ? 1 : day) - 1};
    return (date - kFileTimeEpoch).count();
}

// The date `days` after the start of 1601.
void DateSinceEpoch(std::uint64_t days, int& year, int& month, int& day) {
    const chr::days since{static_cast<chr::days::rep>(days)};
    const chr::year_month_day date{kFileTimeEpoch + since % kDaysPerCycle};
    year = static_cast<int>(date.year()) + static_cast<int>(since / kDaysPerCycle) * kYearsPerCycle;
    month = static_cast<int>(static_cast<unsigned>(date.month()));
    day = static_cast<int>(static_cast<unsigned>(date.day()));
}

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
    const std::int64_t days = DaysSinceEpoch(t.year, t.month, t.day);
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
    DateSinceEpoch(days, t.year, t.month, t.day);
    PackTime(t, into);
}

bool CTraceTime::IsValidPackedTime(const PackedTime& time) { return IsValidTime(time); }

}  // namespace x75
