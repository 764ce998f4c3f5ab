/*
 * Feeds raw tester signals into SignalDelivery and checks the records that reach the callbacks.
 * TraceSignal and ClockData build the wire bytes, Make attaches a fresh delivery to the shared
 * recorder, and Drain waits for the handover before it collects. A manual clock fixes the PC time,
 * so dates can be compared exactly. The cases cover dating, source ids, damaged lengths, trace
 * levels, the saved identification and the link status.
 */
#include "x75port/device/signal_delivery.h"

#include <gtest/gtest.h>

#include "recording_callbacks.h"
#include "x75port/packed_time.h"
#include "x75port/runtime/protocol_runtime.h"
#include "testing/clock/manual_clock.h"

namespace x75 {
namespace {

using testing::Received;
using testing::RecordingCallbacks;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPort = 3;

// L counts the four tick bytes as well as the data: three data bytes give L = 7 in an 11-byte
// signal. The length goes low byte first, the tick high byte first. lengthFix falsifies L without
// changing the bytes that are there.
Bytes TraceSignal(std::uint8_t code, std::uint32_t tick, const Bytes& data, int lengthFix = 0) {
    const std::size_t l = data.size() + 4 + static_cast<std::size_t>(lengthFix);
    Bytes s{code, 0, static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8),
            static_cast<std::uint8_t>(tick >> 24), static_cast<std::uint8_t>(tick >> 16),
            static_cast<std::uint8_t>(tick >> 8), static_cast<std::uint8_t>(tick)};
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

// Lays the packed time out as word0 then word1, each low byte first. The date is not checked here,
// so a test can also build an impossible one.
Bytes ClockData(int y, int mo, int d, int h, int mi, int s, int ms) {
    PackedTime t{};
    PackTime({y, mo, d, h, mi, s, ms}, t);
    Bytes b(8);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(t.word0 >> (8 * i));
        b[4 + i] = static_cast<std::uint8_t>(t.word1 >> (8 * i));
    }
    return b;
}

class SignalDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override { clock.SetLocalTime({2026, 12, 17, 9, 30, 0, 250}); }
    // Destroys the delivery made before, so a reference returned by an earlier call must not be
    // used afterwards. The recorder is shared and keeps what it has already received.
    SignalDelivery& Make(std::uint32_t mask) {
        delivery = std::make_unique<SignalDelivery>(kPort, clock, mask);
        delivery->Attach(callbacks.For(MakeDeviceId(kPort)));
        return *delivery;
    }
    // Callbacks run on the dispatcher's side, so taking the records without waiting first could
    // miss some.
    std::vector<Received> Drain() {
        EXPECT_TRUE(delivery->WaitDelivered(2000));
        return callbacks.Take();
    }
    platform::ManualClock clock;
    RecordingCallbacks callbacks;
    // Declared last and therefore destroyed first, while the clock and the recorder it refers to
    // still exist.
    std::unique_ptr<SignalDelivery> delivery;
};

TEST_F(SignalDeliveryTest, ASignalWithoutTickBeforeAnyClockCarriesThePcTime) {
    Make(0).OnReceiveTrace(TraceSignal(0xF1, CTraceTime::kNoTick, {1, 2, 3}));
    auto got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].measurement);
    EXPECT_EQ(got[0].header.code, 0xF1);
    EXPECT_EQ(got[0].header.reserved, 0u);
    EXPECT_EQ(got[0].header.zero, 0);
    EXPECT_EQ(got[0].data, (Bytes{1, 2, 3}));
    const auto t = UnpackTime(got[0].header.time);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.millisecond, 250);
}

// The clock signal ties tick 500 to 3:04:05.600. Tick 650 is 150 ticks of 10 ms later, so 1.5 s
// are added and the record shows 7.100 s.
TEST_F(SignalDeliveryTest, TheTestersClockDatesLaterTicks) {
    SignalDelivery& d = Make(0);
    d.OnDeviceTime(TraceSignal(PC_DEVICE_TIME_I, 500, ClockData(2026, 1, 2, 3, 4, 5, 600)));
    d.OnReceiveTrace(TraceSignal(0x42, 650, {9}));
    auto got = Drain();
    ASSERT_EQ(got.size(), 1u) << "the clock signal itself is not delivered";
    const auto t = UnpackTime(got[0].header.time);
    EXPECT_EQ(t.second, 7);
    EXPECT_EQ(t.millisecond, 100);
}

TEST_F(SignalDeliveryTest, ClockOfAllFfAsksForThePcClockAndABadClockIsReported) {
    SignalDelivery& d = Make(64);
    d.OnDeviceTime(TraceSignal(PC_DEVICE_TIME_I, 1, Bytes(8, 0xFF)));
    // February 30 fits the bit fields but not the calendar. Both clock signals carry tick 1 and
    // the PC time stands still, so the record below gets the same date whether the first reference
    // is kept or PC time is taken again.
    d.OnDeviceTime(TraceSignal(PC_DEVICE_TIME_I, 1, ClockData(2026, 2, 30, 0, 0, 0, 0)));
    d.OnReceiveTrace(TraceSignal(0x42, 101, {}));
    auto got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Text(), "Reference time switched to PC time ");
    EXPECT_EQ(got[1].Text(), "Dravik time [2026.2.30  0:00:00:000] is not correct. Used default time.");
    const auto t = UnpackTime(got[2].header.time);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 1) << "PC time at tick 1, then 100 ticks";
}

TEST_F(SignalDeliveryTest, SourceIdMapReplacesTheFirstDataByte) {
    SignalDelivery& d = Make(0);
    // After the leading 0 comes the number of entries, 3, then the entries 7, 8 and 9. Source id 1
    // picks the entry at index 1, which is 8; id 3 lies past the end and stays as it is.
    EXPECT_TRUE(d.OnSourceIdMap(TraceSignal(PC_SOURCE_ID_MAP_I, CTraceTime::kNoTick, {0, 3, 7, 8, 9})));
    EXPECT_FALSE(d.OnSourceIdMap(TraceSignal(PC_SOURCE_ID_MAP_I, CTraceTime::kNoTick, {1, 3, 7, 8, 9})))
        << "a map whose first byte is not 0 goes to the caller";
    d.OnReceiveTrace(TraceSignal(0x42, CTraceTime::kNoTick, {1, 0xAA}));
    d.OnReceiveTrace(TraceSignal(0x42, CTraceTime::kNoTick, {3, 0xAA}));
    auto got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data[0], 8);
    // Bits 16 to 23 of the record's device id are 1 for the mapped signal and 0 for the unmapped
    // one below; the id passed to the callback has no such change.
    EXPECT_EQ(got[0].header.deviceId >> 16 & 0xFF, 1u);
    EXPECT_EQ(got[0].callbackId, MakeDeviceId(kPort)) << "the callback gets the id as created";
    EXPECT_EQ(got[1].data[0], 3);
    EXPECT_EQ(got[1].header.deviceId >> 16 & 0xFF, 0u);
    d.OnRelease();
    d.OnReceiveTrace(TraceSignal(0x42, CTraceTime::kNoTick, {1}));
    got = Drain();
    EXPECT_EQ(got[0].data[0], 1) << "released: unmapped";
}

TEST_F(SignalDeliveryTest, ALengthFieldThatDisagreesIsReportedAndCorrectedToWhatArrived) {
    SignalDelivery& d = Make(0);
    // L is 22 + 4 + 10 = 36. The text shows it without the tick bytes, as 32, while the delivered
    // record gets the true data length of 22.
    d.OnReceiveTrace(TraceSignal(0x42, CTraceTime::kNoTick, Bytes(22, 5), +10));  // 30 bytes, L says 40
    d.OnReceiveMeasProt(Bytes{PC_MEASURE_PROTOCOL, 0, 50, 0, 1, 2, 3});
    auto got = Drain();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].Text(), "CSerialWrapper::OnReceiveTrace(){<following signal with bad length. COM 3, LEN 32(Ok:10)>}\n");
    EXPECT_EQ(got[1].header.length, 22);
    // The figure after Ok is the number of bytes that arrived less 20 in both texts: 30 - 20 = 10
    // above and 7 - 20 = -13 here. It is not the corrected length.
    EXPECT_EQ(got[2].Text(), "CSerialWrapper::OnReceiveMeasProt(){<following signal with bad length. COM 3, LEN 50(Ok:-13)>}\n");
    EXPECT_TRUE(got[3].measurement);
    EXPECT_EQ(got[3].data, (Bytes{1, 2, 3}));
}

TEST_F(SignalDeliveryTest, ShortSignalsAreDroppedWithATraceAndNeverOverRead) {
    SignalDelivery& d = Make(0);
    d.OnReceiveTrace(Bytes{0x42, 0, 4});
    d.OnReceiveMeasProt(Bytes{PC_MEASURE_PROTOCOL, 0});
    d.OnDeviceTime(TraceSignal(PC_DEVICE_TIME_I, 1, Bytes(7, 0)));
    // The map announces nine entries but brings one. It still counts as taken, so the caller must
    // not deliver it; only a trace text comes out.
    EXPECT_TRUE(d.OnSourceIdMap(TraceSignal(PC_SOURCE_ID_MAP_I, 1, {0, 9, 1})));
    auto got = Drain();
    ASSERT_EQ(got.size(), 4u);
    // With mask 0 only level 0 passes, so these reports reach the caller whatever mask is set.
    for (const Received& r : got) EXPECT_EQ(r.header.code, PC_TRACE_INFO_TEXT);
}

TEST_F(SignalDeliveryTest, TheMaskDecidesWhichTextsArrive) {
    SignalDelivery& quiet = Make(0);
    quiet.Trace(kTraceAlways, "zero");
    quiet.Trace(kTraceMessages, "eight");
    // Drained before the next Make, so the count covers the quiet delivery alone.
    EXPECT_EQ(Drain().size(), 1u);
    SignalDelivery& loud = Make(kTraceMessages);
    loud.Trace(kTraceMessages, "eight");
    // A level made of two flags needs both of them in the mask; with only one set, the text is
    // dropped.
    loud.Trace(kTraceMessages | kTraceLinkEvents, "forty");
    auto got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Text(), "eight");
    EXPECT_EQ(got[0].data.back(), 0) << "the text arrives with its zero byte";
}

TEST_F(SignalDeliveryTest, TheIdentificationIsKeptUntilTheLinkIsReleased) {
    SignalDelivery& d = Make(0);
    std::vector<std::uint8_t> buffer(64);
    EXPECT_FALSE(d.GetSavedSignal(PC_DEVICE_INFO_I, buffer));
    d.OnReceiveTrace(TraceSignal(PC_DEVICE_INFO_I, CTraceTime::kNoTick, {3, 'I', 'D'}));
    ASSERT_TRUE(d.GetSavedSignal(PC_DEVICE_INFO_I, buffer));
    EXPECT_EQ(buffer[16], PC_DEVICE_INFO_I);
    EXPECT_EQ(buffer[18], 3);
    // The saved copy needs 20 header bytes plus 3 data bytes. A buffer of 22 is one short and is
    // refused as a whole, not filled in part.
    std::vector<std::uint8_t> tooSmall(22);
    EXPECT_FALSE(d.GetSavedSignal(PC_DEVICE_INFO_I, tooSmall));
    d.OnRelease();
    EXPECT_FALSE(d.GetSavedSignal(PC_DEVICE_INFO_I, buffer));
}

TEST_F(SignalDeliveryTest, LinkStatusIsSentOnChangeOrWhenForced) {
    SignalDelivery& d = Make(0);
    d.SendLineStatus(true, false, false, 19200);
    d.SendLineStatus(true, false, false, 19200);  // unchanged: nothing
    // Only the layer 3 flag differs from the call before, which moves the status from 2 to 1 and
    // so sends a record without force.
    d.SendLineStatus(true, false, true, 19200);
    d.SendLineStatus(false, true, true, 57600);
    d.SendLineStatus(false, true, true, 57600);  // forced: sent again
    auto got = Drain();
    ASSERT_EQ(got.size(), 4u);
    const Bytes expected{0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 0x00, 0x4B, 0, 0};
    EXPECT_EQ(got[0].header.code, PC_LINK_STATUS_I);
    EXPECT_EQ(got[0].data, expected);
    EXPECT_EQ(got[1].data[5], 1);
    EXPECT_EQ(got[2].data[5], 3);
    // The fifth call repeats the fourth exactly; force alone is why a fourth record exists.
    EXPECT_EQ(got[3].data[5], 3);
}

}  // namespace
}  // namespace x75
