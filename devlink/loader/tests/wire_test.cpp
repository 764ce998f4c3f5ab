// The boot loader's frames, check bytes, rate codes and the small records.
#include <gtest/gtest.h>

#include "devlink/loader/boot_wire.h"
#include "devlink/loader/identification_run.h"
#include "devlink/loader/kz_buffer.h"
#include "devlink/loader/part_identity.h"
#include "devlink/loader/transfer_record.h"

namespace {

using namespace devlink::loader;
using Bytes = std::vector<std::uint8_t>;

// The expected bytes run 0x33, the command, then both arguments low byte first, then a check byte
// over what follows the 0x33. For the write block 0x11 + 0x02 + 0x01 + 0x04 + 0x03 is 0x1B, and
// 0x100 - 0x1B gives the 0xE5 at the end.
TEST(BootWire, CommandFramesMatchTheGoldenBytes) {
    struct Case {
        std::uint8_t command;
        std::uint16_t a1, a2;
        CommandFrame frame;
    } cases[] = {
        {kCmdBaud, 0xFF, 0, {0x33, 0x05, 0xFF, 0x00, 0x00, 0x00, 0xFC}},
        {kCmdVersion, 255, 255, {0x33, 0x20, 0xFF, 0x00, 0xFF, 0x00, 0xE2}},
        {kCmdStart, kStartArgument, 0, {0x33, 0x03, 0xF0, 0xFF, 0x00, 0x00, 0x0E}},
        {kCmdWriteBlock, 0x0102, 0x0304, {0x33, 0x11, 0x02, 0x01, 0x04, 0x03, 0xE5}},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildCommandFrame(c.command, c.a1, c.a2), c.frame) << int(c.command);
}

// The table covers the wrap of an 8-bit sum: 256 bytes of 0xFF and 2048 bytes of 0x01 both come to
// a multiple of 256, so their check is 0, as for an empty block. In the last case 0x12 + 0x34 +
// 0x56 is 0x9C, and its complement is 0x64.
TEST(BootWire, CheckByteIsTheTwosComplementOfTheSum) {
    struct Case {
        Bytes data;
        std::uint8_t check;
    } cases[] = {
        {{}, 0x00}, {{0x00}, 0x00}, {{0x01}, 0xFF}, {{0xFF, 0x01}, 0x00}, {{0x80, 0x80, 0x01}, 0xFF},
        {Bytes(256, 0xFF), 0x00}, {Bytes(2048, 0x01), 0x00}, {{0x12, 0x34, 0x56}, 0x64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcChecksum(c.data.data(), c.data.size()), c.check);
        // Starting from the check byte tests the receiver's rule independently of CalcChecksum.
        std::uint8_t sum = c.check;
        for (auto b : c.data) sum = static_cast<std::uint8_t>(sum + b);
        EXPECT_EQ(sum, 0);  // the block and its check byte sum to zero
    }
}

// Several rates share a code, and a rate without its own entry, such as 14400 or 0, gets the code
// of 9600. The mapping therefore does not reverse exactly, which the checks after the loop pin
// down.
TEST(BootWire, BaudCodes) {
    struct Case {
        std::uint32_t baud;
        std::uint8_t code;
    } cases[] = {{9600, 0xFA},   {19200, 0xFD},  {38400, 0xFE},  {56000, 0xFF}, {57600, 0xFF},
                 {115200, 0xFB}, {230400, 0xFC}, {460800, 0xFC}, {14400, 0xFA}, {0, 0xFA}};
    for (const Case& c : cases) EXPECT_EQ(BaudToCode(c.baud), c.code) << c.baud;
    // The rate a code sets: the one both sides switch to.
    EXPECT_EQ(CodeToBaud(BaudToCode(14400)), 9600u);
    // 56000 and 57600 both encode to 0xFF, so a request for 56000 comes back as 57600.
    EXPECT_EQ(CodeToBaud(0xFF), 57600u);
    // 460800 is sent as 0xFC too, so the rate that results is 230400.
    EXPECT_EQ(CodeToBaud(0xFC), 230400u);
    // An unknown code gives 0, which a caller can tell from a real rate.
    EXPECT_EQ(CodeToBaud(0x12), 0u);
}

// Numbers the text leaves out stay at all ones in their width: 0xFF for major and minor, 0xFFFF
// for the rest. An unknown token such as -x is skipped, and a country code is cut to seven
// characters.
TEST(PartId, ParsesTheTokens) {
    struct Case {
        const char* text;
        int ok;
        int major, minor, build, fourth, fifth;
        const char* country;
        const char* device;
    } cases[] = {
        {"DravikIdStr:-v:1.2.3-c:DE", 1, 1, 2, 3, 0xFFFF, 0xFFFF, "DE", nullptr},
        {"DravikIdStr:-v:4.5.600.7.8-d:LX2-c:ABCDEFGHIJ", 1, 4, 5, 600, 7, 8, "ABCDEFG", "LX2"},
        {"DravikIdStr:-x:ignored-v:9", 1, 9, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, "", nullptr},
        {"DravikIdStr:-v1.2", 0, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, "", nullptr},
        {"DravikIdStr:--v:1", 0, 1, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, "", nullptr},
    };
    for (const Case& c : cases) {
        PartIdentity id;
        // A result of 0 does not mean the fields are untouched: "--v:1" fails but still leaves
        // major at 1.
        EXPECT_EQ(ParsePartIdString(&id, c.text), c.ok) << c.text;
        EXPECT_EQ(id.major, c.major) << c.text;
        EXPECT_EQ(id.minor, c.minor) << c.text;
        EXPECT_EQ(id.build, c.build) << c.text;
        EXPECT_EQ(id.fourth, c.fourth) << c.text;
        EXPECT_EQ(id.fifth, c.fifth) << c.text;
        EXPECT_STREQ(id.country, c.country) << c.text;
        if (c.device != nullptr) {
            EXPECT_STREQ(id.device, c.device) << c.text;
        }
    }
    PartIdentity id;
    ParsePartIdString(&id, "DravikIdStr:-v:1.2.300");
    // The sum is 66348, the same key that 1.3.44 has with these weights (65536 + 768 + 44), so
    // keys order versions correctly only while the build stays below 256.
    EXPECT_EQ(VersionKey(id), 65536u + 512u + 300u);  // a build above 255 overlaps the minor number
}

// The run carries over from one read to the next, and a different byte restarts it at 1: after
// three 0xAA a single 0xDD leaves a count of 1. An empty read changes nothing.
TEST(IdentificationRun, CountsOneRunAcrossReads) {
    struct Case {
        std::vector<Bytes> reads;
        std::uint32_t count;
        std::uint8_t last;
    } cases[] = {
        {{{0xC0}}, 1, 0xC0},
        {{{0xC0}, {0xC0}}, 2, 0xC0},
        {{{0x00, 0xD0}, {0xD0, 0xD0}}, 3, 0xD0},
        {{{0xAA, 0xAA}, {0xAA, 0xDD}}, 1, 0xDD},
        {{{}, {0x99}}, 1, 0x99},
    };
    for (const Case& c : cases) {
        IdentificationRun run;
        for (const Bytes& r : c.reads) run.Feed(r);
        EXPECT_EQ(run.count, c.count);
        EXPECT_EQ(run.last, c.last);
    }
}

TEST(KZBuffer, GrowsExactlyAndDropsFromTheFront) {
    CKZBuffer b;
    EXPECT_EQ(b.Capacity(), CKZBuffer::kInitialCapacity);
    EXPECT_EQ(b.awaited, CKZBuffer::kAwaitNothing);
    const Bytes data(1500, 7);
    ASSERT_TRUE(b.Append(data.size(), data.data()));
    // Capacity becomes the size asked for, with no rounding up or spare room.
    EXPECT_EQ(b.Capacity(), 1500u);
    const std::uint8_t tail[] = {1, 2, 3};
    b.Append(3, tail);
    // Of the 1503 bytes held the oldest 1500 go, so the tail must now start at index 0.
    b.Remove(1500);
    ASSERT_EQ(b.Used(), 3u);
    EXPECT_EQ(b.Data()[0], 1);
    b.Remove(CKZBuffer::kRemoveAll);
    EXPECT_TRUE(b.Empty());
    // GetBuffer makes room for a direct write, growing even an empty buffer to the requested size.
    EXPECT_NE(b.GetBuffer(4000), nullptr);
    EXPECT_EQ(b.Capacity(), 4000u);
}

TEST(TransferRecord, BlankRecordIsAllOnes) {
    const TransferRecord r = BlankTransferRecord();
    EXPECT_EQ(r.start, kNotGiven);
    EXPECT_EQ(r.overwrite, -1);
    EXPECT_EQ(r.part[0], 0xFF);
    // This is the record's last field, so the check also shows that the fill reaches the end.
    EXPECT_EQ(r.result, -1);
}

}  // namespace
