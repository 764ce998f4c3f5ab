/*
 * Checks the arithmetic that dates trace ticks, the conversion between packed times and file
 * times, and the validity test for packed times. Make and ExpectTime translate between plain
 * calendar fields and the packed form. The tick tests set a reference, advance it and read the
 * current time; the conversion and validity tests call static functions and need no clock.
 */
#include "x75port/device/trace_time.h"

#include <gtest/gtest.h>

#include "x75port/packed_time.h"
#include "testing/clock/manual_clock.h"

namespace x75 {
namespace {

// Packs without a validity check, so tests can build dates such as month 13 or hour 24 as long as
// the number fits its field. Bits that packing does not set stay zero.
PackedTime Make(int y, int mo, int d, int h, int mi, int s, int ms) {
    PackedTime t{};
    PackTime(platform::LocalTime{y, mo, d, h, mi, s, ms}, t);
    return t;
}

void ExpectTime(const PackedTime& t, int y, int mo, int d, int h, int mi, int s, int ms) {
    const platform::LocalTime u = UnpackTime(t);
    EXPECT_EQ(u.year, y);
    EXPECT_EQ(u.month, mo);
    EXPECT_EQ(u.day, d);
    EXPECT_EQ(u.hour, h);
    EXPECT_EQ(u.minute, mi);
    EXPECT_EQ(u.second, s);
    EXPECT_EQ(u.millisecond, ms);
}

TEST(CTraceTime, TicksMoveTheReferenceOnByTenMillisecondsEach) {
    platform::ManualClock clock;
    CTraceTime time(clock);
    time.SetReference(Make(2026, 3, 14, 10, 20, 30, 400), 1000);
    // 150 ticks after the reference are 1500 ms, which takes 30.400 s to 31.900 s.
    time.Advance(1150);
    ExpectTime(time.Current(), 2026, 3, 14, 10, 20, 31, 900);
}

TEST(CTraceTime, CarriesAcrossDaysMonthsLeapDaysYearsAndATickWrap) {
    platform::ManualClock clock;
    CTraceTime time(clock);
    // The tick difference must be taken modulo 2^32. The 800 ms then carry 59.500 s past midnight,
    // and 2024 being a leap year makes the next day February 29, not March 1.
    time.SetReference(Make(2024, 2, 28, 23, 59, 59, 500), 0xFFFFFFF0u);
    time.Advance(0x00000040u);  // 0x50 ticks later, across the 32-bit wrap: 800 ms
    ExpectTime(time.Current(), 2024, 2, 29, 0, 0, 0, 300);
    time.SetReference(Make(2023, 12, 31, 23, 59, 59, 990), 5);
    // One tick adds 10 ms to 59.990 s and lands exactly on midnight, so the carry runs through
    // every field up to the year.
    time.Advance(6);
    ExpectTime(time.Current(), 2024, 1, 1, 0, 0, 0, 0);
}

TEST(CTraceTime, WithoutAReferenceItGivesTheLocalTimeNow) {
    platform::ManualClock clock;
    // With no reference set, Current falls back to the clock's local time, milliseconds included.
    clock.SetLocalTime({2025, 7, 1, 8, 9, 10, 11});
    CTraceTime time(clock);
    EXPECT_FALSE(time.HasReference());
    ExpectTime(time.Current(), 2025, 7, 1, 8, 9, 10, 11);
}

TEST(CTraceTime, FileTimeRoundTripKeepsTheReservedBits) {
    for (const PackedTime t : {Make(1601, 1, 1, 0, 0, 0, 0), Make(2000, 2, 29, 12, 0, 0, 1), Make(2100, 3, 1, 23, 59, 59, 999)}) {
        // The upper half of word1 is filled with a pattern beforehand: the conversion may write
        // only the low 16 bits and must leave the rest as found.
        PackedTime back{0, 0xABCD0000u};
        CTraceTime::FileTimeToPackedTime(CTraceTime::PackedTimeToFileTime(t), back);
        EXPECT_EQ(back.word0, t.word0);
        EXPECT_EQ(back.word1 & 0xFFFF, t.word1 & 0xFFFF);
        EXPECT_EQ(back.word1 >> 16, 0xABCDu);
    }
}

// File times (100 ns units since 1601-01-01) of dates at the calendar's edges, both ways.
TEST(CTraceTime, FileTimesOfCalendarEdges) {
    // The numbers can be checked by hand: 1602 starts 365 days after the epoch, and 365 * 86400 s
    // * 10,000,000 = 315360000000000. The two rows for 1900 lie 10000 units apart, which is one
    // millisecond, so no day comes between February 28 and March 1.
    struct Case {
        PackedTime time;
        std::uint64_t fileTime;
    } cases[] = {
        {Make(1601, 1, 1, 0, 0, 0, 0), 0},
        {Make(1602, 1, 1, 0, 0, 0, 0), 315360000000000},
        {Make(1900, 2, 28, 23, 59, 59, 999), 94405823999990000},  // 1900 has no leap day
        {Make(1900, 3, 1, 0, 0, 0, 0), 94405824000000000},
        {Make(1970, 1, 1, 0, 0, 0, 0), 116444736000000000},
        {Make(2000, 2, 29, 12, 0, 0, 1), 125962992000010000},
        {Make(2023, 12, 31, 23, 59, 59, 999), 133485407999990000},
        {Make(2024, 2, 29, 0, 0, 0, 0), 133536384000000000},
        {Make(2100, 2, 28, 0, 0, 0, 0), 157519296000000000},
        {Make(2100, 3, 1, 0, 0, 0, 0), 157520160000000000},
        {Make(2400, 2, 29, 0, 0, 0, 0), 252190368000000000},
        {Make(4095, 12, 31, 23, 59, 59, 999), 787345919999990000},  // the last packed year
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTraceTime::PackedTimeToFileTime(c.time), c.fileTime) << std::hex << c.time.word0;
        PackedTime back{};
        CTraceTime::FileTimeToPackedTime(c.fileTime, back);
        EXPECT_EQ(back.word0, c.time.word0) << c.fileTime;
        // Compares the whole word, which works because both back and the value from Make start
        // with zero upper bits.
        EXPECT_EQ(back.word1, c.time.word1) << c.fileTime;
    }
    // Day 0 ("no date") counts as the month's first day.
    EXPECT_EQ(CTraceTime::PackedTimeToFileTime(Make(2024, 3, 0, 0, 0, 0, 0)),
              CTraceTime::PackedTimeToFileTime(Make(2024, 3, 1, 0, 0, 0, 0)));
}

// A file time past the packed years keeps the low 12 bits of its year.
TEST(CTraceTime, FileTimesPastTheLastPackedYearWrapTheYear) {
    // The packed year has 12 bits, so 4096 becomes 0 and 60056 becomes 60056 - 14 * 4096 = 2712.
    // The second row is the largest 64-bit file time and shows that the conversion does not
    // overflow on the way.
    struct Case {
        std::uint64_t fileTime;
        PackedTime time;
    } cases[] = {
        {787345920000000000, Make(0, 1, 1, 0, 0, 0, 0)},                   // 4096-01-01
        {0xFFFFFFFFFFFFFFFFu, Make(60056 & 0xFFF, 5, 28, 5, 36, 10, 955)},  // 60056-05-28
    };
    for (const Case& c : cases) {
        PackedTime back{};
        CTraceTime::FileTimeToPackedTime(c.fileTime, back);
        EXPECT_EQ(back.word0, c.time.word0) << c.fileTime;
        EXPECT_EQ(back.word1, c.time.word1) << c.fileTime;
    }
}

TEST(PackedTimeValidity, TakesEveryMonthsLastDayAndRefusesTheDayAfter) {
    constexpr int kCommonYear = 2023, kLeapYear = 2024;
    const int lastDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
        for (const int year : {kCommonYear, kLeapYear}) {
            // February of the leap year ends on 28 + 1 = 29, so 29 must pass and 30 must fail; in
            // 2023 the limit is 28.
            const int last = lastDays[month - 1] + (month == 2 && year == kLeapYear ? 1 : 0);
            EXPECT_TRUE(CTraceTime::IsValidPackedTime(Make(year, month, last, 0, 0, 0, 0))) << year << "-" << month;
            // Day 31 is the last that the 5-bit field holds.
            if (last < 31) {
                EXPECT_FALSE(CTraceTime::IsValidPackedTime(Make(year, month, last + 1, 0, 0, 0, 0))) << year << "-" << month;
            }
        }
    }
}

// Century years are leap only when divisible by 400, hence 2000 and 2400 pass with February 29
// while 1900 and 2100 fail. Day 0 is valid but month 0 is not. January 1, 1601 is refused here
// even though it converts to file time 0, so being convertible does not mean being valid.
TEST(PackedTimeValidity, FollowsTheCalendar) {
    struct Case {
        PackedTime time;
        bool valid;
    } cases[] = {
        {Make(2024, 2, 29, 0, 0, 0, 0), true},   {Make(2023, 2, 29, 0, 0, 0, 0), false},
        {Make(2000, 2, 29, 0, 0, 0, 0), true},   {Make(1900, 2, 29, 0, 0, 0, 0), false},
        {Make(2026, 4, 31, 0, 0, 0, 0), false},  {Make(2026, 4, 0, 0, 0, 0, 0), true},
        {Make(1601, 1, 1, 0, 0, 0, 0), false},   {Make(2026, 13, 1, 0, 0, 0, 0), false},
        {Make(2026, 1, 1, 24, 0, 0, 0), false},  {Make(2026, 1, 1, 23, 59, 59, 999), true},
        {Make(2026, 1, 1, 0, 0, 0, 1000), false}, {Make(2100, 2, 29, 0, 0, 0, 0), false},
        {Make(2400, 2, 29, 0, 0, 0, 0), true},   {Make(2026, 0, 1, 0, 0, 0, 0), false},
        {Make(1602, 1, 1, 0, 0, 0, 0), true},    {Make(4095, 12, 31, 0, 0, 0, 0), true},
    };
    for (const Case& c : cases) EXPECT_EQ(CTraceTime::IsValidPackedTime(c.time), c.valid) << std::hex << c.time.word0;
}

}  // namespace
}  // namespace x75
