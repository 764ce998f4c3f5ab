// The boot-loader emulator against a PC end written by hand.
#include <gtest/gtest.h>

#include "testing/bootloader/boot_emulator.h"
#include "testing/bootloader/tests/raw_pc.h"

namespace {

using namespace bootemu;
using bootemu_test::RawPc;
using std::chrono::milliseconds;

constexpr std::uint8_t kReply[2] = {0x12, 0x34};

// A small loader with 16-byte blocks and 64 bytes of memory. Each byte holds its own address, so
// the first byte of a block read back tells where it came from.
BootScript Script(std::uint8_t id = kIdC166) {
    BootScript s;
    s.idByte = id;
    s.reply[0] = kReply[0];
    s.reply[1] = kReply[1];
    VersionFields v;
    v.fileName = "FIRM";
    v.blockSize = 16;
    s.versionRecord = VersionRecord(v);
    s.blockSize = 16;
    for (int i = 0; i < 64; ++i) s.memory.push_back(static_cast<std::uint8_t>(i));
    return s;
}

// `emu` must be declared before `pc`, which opens the emulator's slave device when it is built.
// The emulator starts only in SetUp, with the PC's end already open, so the first identification
// bytes find a reader.
class BootEmulator : public ::testing::Test {
protected:
    void Identify() {
        const Bytes ids = pc.Read(3);
        ASSERT_EQ(ids, (Bytes{kIdC166, kIdC166, kIdC166}));
        pc.Send({kReply[0], kReply[1]});
        ASSERT_TRUE(emu.WaitUntil([&] { return emu.Identified(); }, milliseconds(2000)));
        // The loader may have announced itself again before the reply reached it. Those bytes must
        // go, or the next read would take them for an answer.
        pc.Drain();
    }

    BootLoaderEmulator emu{Script()};
    RawPc pc{emu.SlavePath()};
    void SetUp() override { emu.Start(); }
};

TEST_F(BootEmulator, AnnouncesUntilRepliedThenServesTheVersionRecord) {
    Identify();
    EXPECT_TRUE(pc.Read(1, 50).empty());  // no more identification bytes
    pc.Frame(0x20, 255, 255);
    // One 0x00, the 256 bytes of the record and its check byte.
    const Bytes answer = pc.Read(258);
    ASSERT_EQ(answer.size(), 258u);
    EXPECT_EQ(answer[0], 0x00);
    EXPECT_EQ(Bytes(answer.begin() + 1, answer.end() - 1), Script().versionRecord);
    EXPECT_EQ(answer.back(), bootemu_test::Check(Script().versionRecord));
}

TEST_F(BootEmulator, BytesPassOnlyWhileTheRatesMatch) {
    // The PC is at the other rate before the emulator's loop runs again:
    // otherwise a first identification byte may still pass at the old one.
    emu.Stop();
    pc.Drain();
    pc.SetRate(B19200);
    emu.Start();
    EXPECT_TRUE(pc.Read(1, 100).empty());
    EXPECT_GT(emu.Counters().bytesLostToRate, 0u);
    pc.SetRate(B9600);
    Identify();
    pc.Frame(0x05, 0xFF, 0);  // to 57600 Bd
    // The acknowledgement still arrives at 9600 Bd, the rate the PC has not left yet. The emulator
    // changes its own rate after answering.
    EXPECT_EQ(pc.Read(1), Bytes{0x00});
    EXPECT_EQ(emu.Baud(), 57600u);
    pc.Frame(0x1A, 1, 4);  // lost: the PC still runs 9600 Bd
    EXPECT_TRUE(pc.Read(1, 100).empty());
    pc.SetRate(B57600);
    pc.Frame(0x1A, 1, 4);
    // 0x00, 16 data bytes and the check byte. Block 1 of 16 bytes starts at address 16, where the
    // memory holds the value 16.
    const Bytes block = pc.Read(18);
    ASSERT_EQ(block.size(), 18u);
    EXPECT_EQ(block[1], 16);  // address 16 of the memory
    EXPECT_EQ(block[17], bootemu_test::Check(Bytes(block.begin() + 1, block.end() - 1)));
}

TEST_F(BootEmulator, WritesBlocksByAddressAndRefusesBadCheckBytes) {
    Identify();
    Bytes data(16, 0xA5);
    // Sixteen times 0xA5 is 0xA50, so the low byte is 0x50 and the check byte 0xB0.
    data.push_back(bootemu_test::Check(Bytes(16, 0xA5)));
    pc.Frame(0x11, 2, 4);
    EXPECT_EQ(pc.Read(1), Bytes{0x00});
    Bytes bad = data;
    // One flipped bit in the check byte alone: the data is right, yet the block must be refused.
    bad.back() ^= 1;
    pc.Send(bad);
    EXPECT_EQ(pc.Read(1), Bytes{kNack});
    // The write command is sent afresh before the block is repeated.
    pc.Frame(0x11, 2, 4);
    EXPECT_EQ(pc.Read(1), Bytes{0x00});
    pc.Send(data);
    EXPECT_EQ(pc.Read(1), Bytes{0x00});
    // Block 2 of 16 bytes lies at address 32.
    EXPECT_EQ(emu.Written(32, 16), Bytes(16, 0xA5));
    EXPECT_EQ(emu.Counters().badBlocks, 1u);
}

// Each fault is set for one step with a count. The one meant for Dword must therefore outlast the
// version requests and strike the first 0x40 frame.
TEST_F(BootEmulator, FaultsStrikeAsOftenAsAsked) {
    Identify();
    emu.NegativeAnswers(Step::Version, 2);
    emu.LoseReplies(Step::Dword, 1);
    for (int i = 0; i < 2; ++i) {
        pc.Frame(0x20, 255, 255);
        EXPECT_EQ(pc.Read(1), Bytes{kNack});
    }
    // Set only after both refusals are used up, so the third request gets an answer of full length
    // whose check byte does not match.
    emu.CorruptOutgoing(Step::Version, 1);
    pc.Frame(0x20, 255, 255);
    Bytes answer = pc.Read(258);
    ASSERT_EQ(answer.size(), 258u);
    EXPECT_NE(answer.back(), bootemu_test::Check(Bytes(answer.begin() + 1, answer.end() - 1)));
    pc.Frame(0x40, 1, 2);
    EXPECT_TRUE(pc.Read(1, 100).empty());
    // The lost reply is spent by now. This one is only held back and must come out after the
    // release.
    emu.HoldReplies(true);
    pc.Frame(0x40, 1, 2);
    EXPECT_TRUE(pc.Read(1, 100).empty());
    emu.ReleaseReplies();
    EXPECT_EQ(pc.Read(1), Bytes{0x00});
    pc.Frame(0x03, 0xFFF0, 0);
    ASSERT_TRUE(emu.WaitUntil([&] { return emu.StartArgument().has_value(); }, milliseconds(2000)));
    EXPECT_EQ(*emu.StartArgument(), 0xFFF0);
}

// Uses its own emulator, as the fixture's announces kIdC166. Bytes sent by the PC must not stop
// the announcing here.
TEST(BootEmulatorFamilies, OlderModelsAreNeverIdentified) {
    BootLoaderEmulator emu(Script(kIdOlderModels[1]));
    RawPc pc(emu.SlavePath());
    emu.Start();
    EXPECT_EQ(pc.Read(4), Bytes(4, kIdOlderModels[1]));
    pc.Send({0x00, 0x00});
    EXPECT_EQ(pc.Read(2), Bytes(2, kIdOlderModels[1]));
    EXPECT_FALSE(emu.Identified());
}

}  // namespace
