// The device loader base: its jobs, repetitions, report, timers and lock.
#include <gtest/gtest.h>

#include "devlink/loader/dravik166.h"
#include "devlink/loader/tests/recording_sink.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace loader_test;

// The base with what a test needs to see of its timers.
class ProbeDravik : public CKZDravik166Type {
public:
    ProbeDravik(CKZEventClient& sink, platform::Clock& clock) : CKZDravik166Type(sink, false, clock) {}
    using CKZDravik::OnTimer;
    x75::TimerKey Self() const { return reinterpret_cast<x75::TimerKey>(this); }
};

class DravikBase : public ::testing::Test {
protected:
    // Moving the clock fires nothing by itself. FireDueTimers then runs the expiries in the test's
    // own thread, so a test can look at the sink as soon as this returns.
    void Advance(std::uint64_t ms) {
        clock.Advance(ms);
        loader.FireDueTimers();
    }
    void Answer(Bytes bytes) { loader.OnEvent(kEventReceived, static_cast<std::int32_t>(bytes.size()), bytes.data()); }

    platform::ManualClock clock;
    RecordingSink sink;
    ProbeDravik loader{sink, clock};
};

// Integer division cuts 77000 / 9600 = 8.02 to 8, which makes the limit exact: at 1007 ms the job
// still waits, at 1008 ms it has timed out.
constexpr std::int32_t kDwordWait = 77000 / 9600 + 1000;  // 1008 ms at the start rate

TEST_F(DravikBase, StartSendsTheStartCommandAfterItsPause) {
    ASSERT_EQ(loader.StartDevice(), 1);
    Advance(99);
    EXPECT_TRUE(sink.Sent().empty());
    Advance(1);
    // The last byte brings the sum of the bytes after 0x33 to zero modulo 256: 03 + F0 + FF = 1F2,
    // whose low byte F2 needs 0E.
    EXPECT_EQ(sink.LastSent(), (Bytes{0x33, 0x03, 0xF0, 0xFF, 0x00, 0x00, 0x0E}));
    EXPECT_EQ(sink.Codes().back(), kEventJobDone);
    EXPECT_FALSE(loader.JobRunning());
    EXPECT_NE(sink.LogText(kLogJob).find("Device starting job started\n"), std::string::npos);
}

TEST_F(DravikBase, WriteDwordAnsweredCompletesWithAReport) {
    loader.WriteDword(0x1C7, 0x12345678);
    // Of the first argument 0x1C7 just the low byte C7 travels, and the value goes out low byte
    // first.
    EXPECT_EQ(sink.LastSent(), (Bytes{0x33, 0xC7, 0x78, 0x56, 0x34, 0x12, CalcChecksum(sink.LastSent().data() + 1, 5)}));
    EXPECT_EQ(sink.LogText(kLogWriteDword), "Common DWORD(C7)[12345678] write job started\n");
    // 250 ms stay below the 1008 ms limit, so the answer stops the timer before it expires, and
    // the same 250 ms become the report's total time.
    Advance(250);
    Answer({0x00});
    EXPECT_EQ(sink.Codes().back(), kEventJobDone);
    EXPECT_EQ(sink.LogText(kLogJob),
              "\tJob complete.\n"
              "\tTotal time(m:s:ms) ................ : 00:00:250\n"
              "\tLocal timers\n"
              "\t\tStarted ................... : 1\n"
              "\t\tStopped ................... : 1\n"
              "\t\tExpired ................... : 0\n"
              "\tErrors\n"
              "\t\tRepeats of local operations : 0\n"
              "\t\tCheck summ error .......... : 0\n"
              "\t\tNegative device answer(NACK): 0\n"
              "\t\tRepeats worst case ........ : 0\n");
}

TEST_F(DravikBase, TimeOutsAndNegativeAnswersAreRepeatedThreeTimes) {
    loader.WriteDword(0x40, 1);
    Advance(kDwordWait - 1);
    EXPECT_EQ(sink.Sent().size(), 1u);
    Advance(1);  // time-out: first repetition
    Answer({0x15});
    Answer({0x15});
    EXPECT_EQ(sink.Sent().size(), 4u);
    EXPECT_TRUE(loader.JobRunning());
    Answer({0x15});  // the fourth failure ends it
    EXPECT_FALSE(loader.JobRunning());
    EXPECT_EQ(sink.Count(kEventJobFailed), 1);
    EXPECT_EQ(sink.Count(kEventJobDone), 0);
    const std::string report = sink.LogText(kLogJob);
    EXPECT_NE(report.find("<!>Job _f_a_i_l_e_d_.\n"), std::string::npos);
    EXPECT_NE(report.find("Expired ................... : 1\n"), std::string::npos);
    EXPECT_NE(report.find("Repeats of local operations : 3\n"), std::string::npos);
    // The 0x15 that ends the job is counted too, although no repetition follows it: three negative
    // answers and one expiry are four failures against three repetitions.
    EXPECT_NE(report.find("Negative device answer(NACK): 3\n"), std::string::npos);
    EXPECT_NE(report.find("Repeats worst case ........ : 3\n"), std::string::npos);
    EXPECT_EQ(sink.LogText(kLogWriteDwordRepeat), "\tRepetition\n\tRepetition\n\tRepetition\n");
}

TEST_F(DravikBase, AnExpiryThatRacedAnAnswerIsDropped) {
    loader.WriteDword(0x40, 1);
    // The timer fires and its expiry waits for the lock while the answer is handled...
    const x75::TimerKey raced = 1u << 8;  // the first arming, state 0
    // Shows that the key is really the armed one. A wrong key would be ignored below for the wrong
    // reason, and the test would prove nothing.
    ASSERT_TRUE(loader.TimerRunning(loader.Self(), raced));
    Answer({0x00});
    // ...then it arrives: it must not count as a time-out of anything.
    loader.WriteDword(0x40, 2);
    // The second write is now waiting for its answer, so a stale expiry taken for its own would
    // send a third frame and count a repetition.
    loader.OnTimer(loader.Self(), raced, kDwordWait);
    EXPECT_EQ(sink.Sent().size(), 2u);
    EXPECT_EQ(loader.Errors().repetitions, 0u);
    Answer({0x00});
    EXPECT_EQ(sink.Count(kEventJobDone), 2);
}

TEST_F(DravikBase, BytesWithoutAJobAreRefused) {
    std::uint8_t byte = 0;
    EXPECT_EQ(loader.OnEvent(kEventReceived, 1, &byte), kFailure);
    EXPECT_EQ(loader.OnStringEvent(2, "x"), kFailure);
}

// The wait is the per-baud amount divided by the rate, plus the fixed extra. A rate of 0 gives the
// same 2293 ms as 9600, and 2048ull makes the block case multiply in 64 bits.
TEST(RateWait, WaitsFollowTheRateAndNeverDivideByZero) {
    struct Case {
        std::uint64_t perBaud;
        std::uint32_t baud, extra;
        std::int32_t ms;
    } cases[] = {
        {kNewLoader.versionPerBaud, 9600, kNewLoader.versionExtraMs, 2293},
        {kNewLoader.versionTwoPerBaud, 9600, kNewLoader.versionTwoExtraMs, 12347},
        {kNewLoader.requestPerBaud, 57600, kNewLoader.requestExtraMs, 1001},
        {2048ull * kNewLoader.blockBytePerBaud, 57600, kNewLoader.blockExtraMs, 1391},
        {kNewLoader.versionPerBaud, 0, kNewLoader.versionExtraMs, 2293},
    };
    for (const Case& c : cases) EXPECT_EQ(RateWait(c.perBaud, c.baud, c.extra), c.ms) << c.baud;
}

}  // namespace
