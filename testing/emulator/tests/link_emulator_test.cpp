// The link emulator against a few lines of raw PC bytes on a real
// pseudo-terminal: link set-up, the tester's signals, the rate switch and
// its fallback, injected faults, the closed line.
#include "testing/emulator/link_emulator.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "testing/emulator/tests/pc_side.h"
#include "testing/clock/manual_clock.h"

namespace emulator::test {
namespace {

using namespace std::chrono_literals;

// Four different bytes, so a wrong byte order shows in the comparison.
constexpr std::uint32_t kTick = 0x01020304;

// Each test starts with a running emulator on default options and a PC end on its pseudo-terminal,
// but has to bring the link up itself, through Up or Establish. A test that needs other options or
// another PC rate calls Begin again, which replaces both ends.
class LinkEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override { Begin(LinkOptions{}); }

    void Begin(LinkOptions options, std::uint32_t pcBaud = kDefaultBaud) {
        // The PC end sits on the old emulator's terminal, so it goes first. The new one is opened
        // before Start, so that it is there for the tester's first frame.
        pc.reset();
        tester = std::make_unique<LinkEmulator>(options);
        pc = std::make_unique<PcSide>(tester->SlavePath(), pcBaud);
        tester->Start();
    }

    // Brings the link up and takes the clock and the identification.
    void Up() {
        ASSERT_TRUE(pc->Establish());
        ASSERT_TRUE(tester->WaitForLink(Link::Up, 2s));
        // The clock and the identification come unasked after link set-up. Taking both here leaves
        // the next read to the test's own traffic; they have used N(S) 0 and 1.
        ASSERT_TRUE(pc->ReadSignal());
        ASSERT_TRUE(pc->ReadSignal());
    }

    platform::ManualClock clock;  // outlives the emulators that run on it
    // Declared between the clock and the PC end because members are destroyed in reverse: first
    // pc, then the emulator, then the clock.
    std::unique_ptr<LinkEmulator> tester;
    std::unique_ptr<PcSide> pc;
};

TEST_F(LinkEmulatorTest, OpensWithSabmeAndAnnouncesClockThenIdentification) {
    ASSERT_TRUE(pc->Establish());
    auto time = pc->ReadSignal();
    ASSERT_TRUE(time);
    // 16 bytes in all; the length field leaves out the first four, hence 12 below.
    ASSERT_EQ(time->size(), kTraceHeadBytes + 8);
    EXPECT_EQ((*time)[0], code::kDeviceTime);
    EXPECT_EQ(GetLe16(*time, 2), 12u) << "length counts the tick and the data";

    auto id = pc->ReadSignal();
    ASSERT_TRUE(id);
    ASSERT_EQ(id->size(), kTraceHeadBytes + kIdentificationBytes);
    EXPECT_EQ((*id)[0], code::kIdentification);
    const Identity expected;
    // Skips the signal head, so the offsets below are those of the identification data itself.
    const std::span<const std::uint8_t> data(id->begin() + kTraceHeadBytes, id->end());
    EXPECT_EQ(GetLe16(data, 16), 3u) << "device type";
    // Serial 20417 is 0x4FC1, so bytes 2 to 5 are C1 4F 00 00. The shifted bytes promote to int,
    // hence the cast on the other side.
    EXPECT_EQ(data[2] | data[3] << 8 | data[4] << 16 | data[5] << 24, static_cast<int>(expected.serial));
    EXPECT_EQ(GetLe16(data, 12), expected.software[0]);
    EXPECT_EQ(GetLe16(data, 14), expected.software[1]);
    EXPECT_EQ(GetLe16(data, 18), expected.software[2]);
    EXPECT_EQ(data[33], expected.hardware[0]);
    EXPECT_EQ(data[36], expected.hardware[3]);
    EXPECT_EQ(tester->LinkState(), Link::Up);
}

TEST_F(LinkEmulatorTest, TraceAndMeasurementSignalsCarryTheirLayouts) {
    Up();
    const Bytes data{0xAA, 0xBB, 0xCC};
    tester->SendTraceSignal(0x77, data, kTick, 5);
    // Length 7 is four tick bytes and three data bytes, low byte first, while the tick goes high
    // byte first. The measurement signal below has no tick and counts 3.
    EXPECT_EQ(pc->ReadSignal(), (Bytes{0x77, 5, 7, 0, 0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC}));
    tester->SendMeasurementSignal(code::kMeasureNext, data);
    EXPECT_EQ(pc->ReadSignal(), (Bytes{0xFE, 0, 3, 0, 0xAA, 0xBB, 0xCC}));
    const Bytes map{7, 8, 9};
    tester->SendSourceIdMap(map);
    auto m = pc->ReadSignal();
    ASSERT_TRUE(m);
    EXPECT_EQ(Bytes(m->begin() + kTraceHeadBytes, m->end()), (Bytes{0, 3, 7, 8, 9}));
    tester->SendPcClockRequest();
    auto c = pc->ReadSignal();
    ASSERT_TRUE(c);
    EXPECT_EQ(Bytes(c->begin() + kTraceHeadBytes, c->end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
}

TEST_F(LinkEmulatorTest, ClockDataPacksTheTime) {
    // All seven values differ, so two swapped fields can't pass unnoticed.
    const Bytes d = ClockData(ClockTime{2026, 12, 17, 5, 43, 51, 250});
    // Minute 43 sets bit 31 and makes the top byte 0xAC; the cast keeps that shift unsigned.
    const std::uint32_t w0 = d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
    const std::uint32_t w1 = d[4] | d[5] << 8 | d[6] << 16 | static_cast<std::uint32_t>(d[7]) << 24;
    EXPECT_EQ(w0 & 0xFFF, 2026u);
    EXPECT_EQ((w0 >> 12) & 0xF, 12u);
    EXPECT_EQ((w0 >> 16) & 0x1F, 17u);
    EXPECT_EQ((w0 >> 21) & 0x1F, 5u);
    EXPECT_EQ(w0 >> 26, 43u);
    EXPECT_EQ(w1 & 0x3F, 51u);
    EXPECT_EQ((w1 >> 6) & 0x3FF, 250u);
}

TEST_F(LinkEmulatorTest, SignalsFromThePcReachHooksAndWaits) {
    Up();
    std::vector<std::uint8_t> hooked;
    tester->AddSignalHook([&](const PcSignal& s) { hooked.push_back(s.code); });
    pc->SendSignal(0xFD, {0, 0x86, 1, 0});
    pc->SendSignal(0x50, {1, 2});
    // Waits for the later signal first: taking it must leave the earlier 0xFD for its own wait.
    auto second = tester->WaitForSignal(0x50, 2s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->data, (Bytes{1, 2}));
    auto first = tester->WaitForSignal(0xFD, 2s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, (Bytes{0, 0x86, 1, 0}));
    EXPECT_FALSE(tester->WaitForSignal(0xFD, 50ms)) << "a signal is taken once";
    EXPECT_TRUE(tester->WaitUntil([&] { return hooked.size() == 2; }, 1s));
    EXPECT_EQ(hooked, (Bytes{0xFD, 0x50}));
    // The waits took both signals, yet the record still holds them.
    EXPECT_EQ(tester->Signals().size(), 2u);
}

TEST_F(LinkEmulatorTest, BaudChangeSwitchesTheTestersRateAfterTheDisc) {
    Up();
    // Row 0 of kBaudRows is 57600; the row number travels as the second data byte.
    tester->RequestBaudChange(0);
    auto request = pc->ReadSignal();
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)[0], code::kBaudChange);
    EXPECT_EQ(Bytes(request->begin() + kTraceHeadBytes, request->end()), (Bytes{0, 0}));
    EXPECT_EQ(tester->Baud(), 19200u) << "nothing changes before the PC releases the link";

    // The PC end keeps 19200 until it has read the UA, and follows only once the tester has
    // switched.
    pc->WriteFrame({x75::kPcCommand, x75::kDiscP});
    auto ua = pc->ReadFrame();
    ASSERT_TRUE(ua);
    EXPECT_EQ(*ua, (Bytes{x75::kPcCommand, x75::kUaF})) << "answered at the old rate";
    ASSERT_TRUE(tester->WaitUntil([&] { return tester->Baud() == 57600; }, 1s));
    pc->SetBaud(57600);
    ASSERT_TRUE(pc->Establish());
    EXPECT_TRUE(tester->WaitForLink(Link::Up, 2s));
    EXPECT_EQ(tester->Counters().baudChanges, 1u);
}

TEST_F(LinkEmulatorTest, RateMismatchLosesBytesAndTheTesterFallsBack) {
    LinkOptions options;
    options.clock = &clock;
    Begin(options);
    Up();
    tester->RequestBaudChange(0);
    ASSERT_TRUE(pc->ReadSignal());
    pc->WriteFrame({x75::kPcCommand, x75::kDiscP});
    ASSERT_TRUE(pc->ReadFrame());
    ASSERT_TRUE(tester->WaitUntil([&] { return tester->Baud() == 57600; }, 1s));
    // The PC stays at 19200: the SABME at 57600 is lost on the way.
    clock.Advance(options.baudSettleMs);
    // The count shows that bytes did go out at the wrong rate, so the silence checked next is loss
    // and not a tester that has yet to send.
    ASSERT_TRUE(tester->WaitUntil([&] { return tester->Counters().bytesLostToRate > 0; }, 1s));
    EXPECT_FALSE(pc->ReadFrame(100));
    // The manual clock moves only through Advance, so the fallback time has to be passed here by
    // hand, and the settle time once more after the second rate change.
    clock.Advance(options.fallbackMs);
    ASSERT_TRUE(tester->WaitUntil([&] { return tester->Baud() == 19200; }, 1s));
    clock.Advance(options.baudSettleMs);
    EXPECT_TRUE(pc->Establish());
    EXPECT_TRUE(tester->WaitForLink(Link::Up, 2s));
    EXPECT_EQ(tester->Counters().fallbacks, 1u);
}

TEST_F(LinkEmulatorTest, BytesSentJustBeforeThePcSwitchesPassWhatComesLaterIsLost) {
    Up();
    {
        auto hold = tester->Lock();  // the emulator reads only after the switch
        // Written at the old rate while the lock keeps the emulator from reading, so these bytes
        // are still waiting when the rate changes.
        pc->SendSignal(0x50, {7});
        pc->SetBaud(9600);
    }
    EXPECT_TRUE(tester->WaitForSignal(0x50, 1s));
    // Real time, since this test runs on the default options; it sets the next signal clearly
    // apart from the switch.
    std::this_thread::sleep_for(100ms);
    pc->SendSignal(0x51, {8});
    EXPECT_FALSE(tester->WaitForSignal(0x51, 200ms));
    EXPECT_GT(tester->Counters().bytesLostToRate, 0u);
}

TEST_F(LinkEmulatorTest, SabmeGoesOutWhenThePcComesToTheTestersRate) {
    LinkOptions options;
    options.clock = &clock;  // stands still: no retry by time
    Begin(options, 9600);
    EXPECT_FALSE(pc->ReadFrame(100)) << "lost at the wrong rate";
    pc->SetBaud(kDefaultBaud);
    // With the clock standing still, only the PC's change of rate can have brought this SABME out.
    EXPECT_TRUE(pc->Establish(500));
    EXPECT_TRUE(tester->WaitForLink(Link::Up, 1s));
}

TEST_F(LinkEmulatorTest, LayerTwoFaultsAppearOnTheWire) {
    Up();
    struct Case {
        const char* name;
        std::function<void(LinkEmulator&)> inject;
        Bytes frame;
    };
    const std::vector<Case> cases = {
        {"RNR", [](LinkEmulator& t) { t.SetBusy(true); }, {x75::kPcCommand, x75::kRnr, 0}},
        {"RR", [](LinkEmulator& t) { t.SetBusy(false); }, {x75::kPcCommand, x75::kRr, 0}},
        {"REJ", [](LinkEmulator& t) { t.SendRej(); }, {x75::kPcCommand, x75::kRej, 0}},
        {"FRMR", [](LinkEmulator& t) { t.SendFrmr(); }, {x75::kPcCommand, x75::kFrmr}},
        {"DM", [](LinkEmulator& t) { t.SendDm(true); }, {x75::kPcCommand, x75::kDmF}},
    };
    for (const auto& c : cases) {
        c.inject(*tester);
        // Reads each frame before the next fault is injected, so a mismatch is reported under its
        // own name.
        EXPECT_EQ(pc->ReadFrame(), c.frame) << c.name;
    }
}

TEST_F(LinkEmulatorTest, NoiseBadChecksumsAndLostFramesReachTheLine) {
    Up();
    tester->SendNoise({0x55, 0xAA});
    EXPECT_EQ(pc->ReadRaw(100), (Bytes{0x55, 0xAA}));

    tester->SendBadChecksumFrame({x75::kTesterCommand, 0x01, 0x00});
    EXPECT_FALSE(pc->ReadFrame(100));
    // A missing frame alone could mean that nothing was sent; the error count shows that the bad
    // one arrived.
    EXPECT_GT(pc->FramingErrors(), 0u);

    // Drops just one frame: 0x61 is lost and 0x62 gets through.
    tester->LoseFrames(true, 1);
    const Bytes one{1};
    tester->SendTraceSignal(0x61, one, kNoTick);
    tester->SendTraceSignal(0x62, one, kNoTick);
    auto f = pc->ReadFrame();
    ASSERT_TRUE(f);
    // Byte 1 is N(S) shifted left by one, here 6 for 3. The signal starts at byte 3, after the
    // address and two control bytes.
    EXPECT_EQ((*f)[1] >> 1, 3) << "N(S) 2 was lost: the clock and identity took 0 and 1";
    EXPECT_EQ((*f)[3], 0x62);
    EXPECT_EQ(tester->Counters().peer.lostOut, 1u);
}

TEST_F(LinkEmulatorTest, SilentTesterAnswersNothing) {
    Up();
    tester->SetSilent(true);
    // 0x05 is N(R) 2 shifted left by one, plus the poll bit; it acknowledges the two signals that
    // Up read.
    const Bytes poll{x75::kPcCommand, x75::kRr, 0x05};  // N(R) 2, P = 1
    pc->WriteFrame(poll);
    EXPECT_FALSE(pc->ReadFrame(150));
    tester->SetSilent(false);
    // The same poll again, so that the silence is the only difference between no answer and this
    // one.
    pc->WriteFrame(poll);
    EXPECT_EQ(pc->ReadFrame(), (Bytes{x75::kPcCommand, x75::kRr, 0x01})) << "F = 1, N(R) 0";
}

TEST_F(LinkEmulatorTest, ClosedLineHangsThePcUpAndTheEmulatorStops) {
    Up();
    tester->CloseLine();
    pollfd p{pc->Fd(), POLLIN, 0};
    // poll reports POLLHUP even though only POLLIN was asked for, so the hang-up ends the wait
    // before its one-second limit.
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    tester->SendTraceSignal(0x61, Bytes{1}, kNoTick);  // goes nowhere, harmlessly
    EXPECT_EQ(tester->PcBaud(), 0u);
    // Stop has to return with the line already closed; the fixture destroys the emulator only
    // afterwards.
    tester->Stop();
}

}  // namespace
}  // namespace emulator::test
