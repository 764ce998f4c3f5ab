// The old build's libx75port.so (old_dlls/), loaded as its caller loads it,
// against the tester emulator on a pseudo-terminal found through the port map.
#include <gtest/gtest.h>

#include <thread>

#include "testing/x75peer/serial_framer.h"
#include "x75port/tests/link_e2e_fixture.h"

namespace x75::e2e {
namespace {

constexpr std::size_t kOldMaxSendData = 1024;
constexpr std::size_t kOldRefusedFrameLength = 784;  // the length field L of a serial frame
constexpr std::uint8_t kTesterCommandAddress = 1;
constexpr auto kSettle = 300ms;                      // more than the new build's acknowledgement delay

TEST_F(LinkE2E, TheOldLinkIsVersion211) { EXPECT_EQ(lib.Version(), 0x0002000Bu); }

TEST_F(LinkE2E, TheOldLinkRefusesMoreThan1024DataBytes) {
    Up(rec);
    EXPECT_EQ(lib.SndSignal(AsRecord(Record(0x43, Bytes(kOldMaxSendData + 1, 7)))), 0);
    EXPECT_EQ(lib.SndSignal(AsRecord(Record(0x44, Bytes(kOldMaxSendData, 9)))), 1);
    const auto big = tester.WaitForSignal(0x44, 5s);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->data.size(), kOldMaxSendData);
    EXPECT_FALSE(tester.WaitForSignal(0x43, 100ms)) << "the refused record never left";
}

// The long frame is an I frame in sequence: had it been taken, the tester's
// next frame, with the same N(S), would be the one dropped.
TEST_F(LinkE2E, AFrameOfLength784IsDroppedAndTheNextOneDelivered) {
    Up(rec);
    Bytes frame;
    tester.WithPeer([&](peer::X75Peer& p) {
        frame = {kTesterCommandAddress, static_cast<std::uint8_t>(p.Vs() << 1), static_cast<std::uint8_t>(p.Vr() << 1)};
    });
    const std::size_t payload = kOldRefusedFrameLength - peer::wire::kLengthExtra;
    const Bytes head = emulator::TraceSignal(0x56, Bytes{});
    const Bytes signal = emulator::TraceSignal(0x56, Bytes(payload - frame.size() - head.size(), 0x5A));
    frame.insert(frame.end(), signal.begin(), signal.end());
    ASSERT_EQ(frame.size(), payload);
    peer::SerialEncoder encoder;
    tester.SendRaw(encoder.Encode(frame));
    tester.SendTraceSignal(0x55, Bytes{1, 2});
    const auto next = rec.WaitForCode(0x55);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->data, (Bytes{1, 2}));
    EXPECT_FALSE(rec.WaitForCode(0x56, 100ms));
}

TEST_F(LinkE2E, TwoIFramesInOneReadAreAcknowledgedByOneRrAfterBoth) {
    Up(rec);
    std::this_thread::sleep_for(kSettle);  // the identification's acknowledgement has gone
    const unsigned before = tester.Counters().peer.rrReceived;
    tester.WithPeer([](peer::X75Peer& p) {
        p.Queue(emulator::TraceSignal(0x61, Bytes{1}));
        p.Queue(emulator::TraceSignal(0x62, Bytes{2}));
    });
    ASSERT_TRUE(rec.WaitForCode(0x61));
    ASSERT_TRUE(rec.WaitForCode(0x62));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(tester.Counters().peer.rrReceived - before, 1u);
}

TEST_F(LinkE2EClose, AfterCloseDeviceThePortKeepsItsRate) {
    Up(rec);
    tester.RequestBaudChange(0);
    ASSERT_TRUE(rec.WaitForStatus(kStatusConnected, 57600));
    EXPECT_EQ(lib.CloseDevice(MakeDeviceId(kPort)), 1);
    EXPECT_TRUE(tester.WaitUntil([&] { return tester.Counters().peer.discReceived > 0; }, 2s));
    EXPECT_EQ(tester.PcBaud(), 57600u) << "no 9600 Bd on stop";
}

}  // namespace
}  // namespace x75::e2e
