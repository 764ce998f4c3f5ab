// The old build's measurement protocol: two fixed blocks, the old walk and
// the 2,368-byte file, which the current build's reader loads as well.
#include "devlink/files/old_measure_protocol.h"

#include <gtest/gtest.h>

#include "devlink/files/measure_protocol.h"
#include "devlink/files/tests/test_support.h"

namespace devlink::old_build {
namespace {

using devlink::testing::Bytes;
using devlink::testing::RecordingNotifier;
using devlink::testing::TempDir;

// Builds a block of the size the type table gives for its id, with the id in byte 0 and the filler
// in the rest. The id indexes kBlockTypes unchecked, so it must be one the table holds.
Bytes Block(std::uint8_t id, std::uint8_t fill = 0x5A) {
    Bytes b(kBlockTypes[id].size, fill);
    b[0] = id;
    return b;
}

// A version head and blocks, padded with zeros to `length` (the walk stops at the first zero id).
Bytes FirstBlock(std::uint8_t version, std::initializer_list<Bytes> blocks, std::size_t length = 0) {
    // The version takes the first byte of a four-byte head, so the first block id stands at offset
    // 4.
    Bytes out = {version, 0, 0, 0};
    for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
    if (out.size() < length) out.resize(length, 0);
    return out;
}

// Like FirstBlock but without the version head: in a second block the first id stands at offset 0.
// A length below the content's size cuts nothing off.
Bytes Blocks(std::initializer_list<Bytes> blocks, std::size_t length = 0) {
    Bytes out;
    for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
    if (out.size() < length) out.resize(length, 0);
    return out;
}

constexpr std::uint8_t kCfTest = 11;
constexpr std::uint8_t kCfList = 14;

// The protocol keeps a pointer to notices, so notices is declared first: it is then built before
// the protocol and destroyed after it.
class OldProtocol : public ::testing::Test {
protected:
    RecordingNotifier notices;
    CMeasureProtocol protocol{kOldBuild, &notices};
    TempDir dir;
};

TEST_F(OldProtocol, BlocksOf300And500BytesAreSavedAs2368BytesThatBothBuildsRead) {
    const Bytes first = FirstBlock(4, {Block(1), Block(5)}, 300);
    const Bytes second = Blocks({Block(3), Block(7)}, 500);
    protocol.SetHeaderStrings("a", "b", "c", "d");
    ASSERT_EQ(protocol.AddFirstBlock(first), 1);
    EXPECT_EQ(protocol.GetState(), CMeasureProtocol::kFirstBlockTaken);
    ASSERT_EQ(protocol.AddSecondBlock(second), 1);
    EXPECT_EQ(protocol.GetState(), CMeasureProtocol::kComplete);

    const std::string path = dir / "old.VTM";
    ASSERT_EQ(protocol.Save(path), 1);
    const Bytes file = devlink::testing::ReadBytes(path);
    // 2,368 bytes are 320 of headers and two buffers of 1,024 each. The buffers are saved whole,
    // whatever the length of the blocks that came in.
    ASSERT_EQ(file.size(), kOldMeasureFileSize);
    Bytes buffer1(file.begin() + kFileHeaderSize, file.begin() + kFileHeaderSize + 1024);
    Bytes buffer2(file.begin() + kFileHeaderSize + 1024, file.end());
    Bytes expected1 = first, expected2 = second;
    // The unused tail of each buffer is saved as zeros, so the 300 and 500 bytes are compared
    // after padding them to 1,024.
    expected1.resize(1024, 0);
    expected2.resize(1024, 0);
    EXPECT_EQ(buffer1, expected1);
    EXPECT_EQ(buffer2, expected2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[kHeaderBlockSize])), "a");

    CMeasureProtocol again{kOldBuild, &notices};
    ASSERT_EQ(again.Load(path), 1);
    EXPECT_EQ(again.GetState(), CMeasureProtocol::kComplete);
    EXPECT_EQ(again.GetHeaderBlock2()[3], "d");
    for (int id : {1, 5, 3, 7}) EXPECT_FALSE(again.GetBlock(id).empty()) << id;

    // The outer namespace has a class of the same name, so the current build's reader must be
    // named in full here.
    devlink::CMeasureProtocol current(kNewBuild, &notices);
    ASSERT_EQ(current.Load(path), 1) << "the current build reads the old file";
    for (int id : {1, 5, 3, 7}) EXPECT_FALSE(current.GetBlock(id).empty()) << id;
    EXPECT_TRUE(notices.beeps.empty());
}

TEST_F(OldProtocol, LoadTakesOnlyFilesOfUpTo2368Bytes) {
    struct Case {
        std::size_t size;
        int result;
    };
    // A file of just the 320 header bytes still loads, and so does the full 320 + 2 * 1024 =
    // 2,368. One byte more is refused, as is an empty file.
    for (const Case c : {Case{0, 0}, Case{320, 1}, Case{2368, 1}, Case{2369, 0}, Case{4000, 0}}) {
        Bytes image(c.size, 0);
        // The version byte exists only in files longer than the headers; the guards keep the
        // writes inside the shorter images.
        if (c.size > kFileHeaderSize) image[kFileHeaderSize] = 3;
        if (c.size > kFileHeaderSize + 100) image[kFileHeaderSize + 100] = 0x11;
        devlink::testing::WriteBytes(dir / "f.VTM", image);
        CMeasureProtocol p{kOldBuild, &notices};
        EXPECT_EQ(p.Load(dir / "f.VTM"), c.result) << c.size << " bytes";
    }
    EXPECT_TRUE(notices.boxes.empty());
}

TEST_F(OldProtocol, ParseFileResultsFollowTheDataAfterTheHeaders) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint8_t version;
        int result;
        bool box;
    };
    // The data size is the file size less 320. Version 2 takes 413 bytes (733) but not 414 (734).
    // Version 4 fails with 680, less than one buffer. Version 3 passes with exactly one buffer of
    // 1,024 (1344) and fails with 1,680, which is more than one buffer and less than two.
    for (const Case c : {Case{"version 2 of 733 bytes", 733, 2, 1, false},
                         Case{"version 2 with a byte left", 734, 2, 0, false},
                         Case{"version 5", 2368, 5, 0, true},
                         Case{"a short version 4", 1000, 4, 0, false},
                         Case{"version 3 with one block", 1344, 3, 1, false},
                         Case{"version 3 between the sizes", 2000, 3, 0, false}}) {
        Bytes image(c.size, 0);
        image[kFileHeaderSize] = c.version;
        RecordingNotifier n;
        CMeasureProtocol p{kOldBuild, &n};
        EXPECT_EQ(p.ParseFile(image), c.result) << c.name;
        EXPECT_EQ(n.boxes.size(), c.box ? 1u : 0u) << c.name;
        // The box belongs to the unsupported version alone; a wrong size is refused silently.
        if (c.box) {
            EXPECT_EQ(n.boxes[0].text, "This protocol type is not supported!");
        }
    }
}

// Versions 2 and 3 carry one byte of the first block into the saved second
// block: the one at 121 + 2n + 2m, n at 77 and m at 78 + 2n.
TEST_F(OldProtocol, TheSecondBlockOfVersions2And3StartsWithTheCarriedOverByte) {
    struct Case {
        std::uint8_t version;
        std::uint8_t n, m;
        std::uint8_t expected;  // 0xC7 carried, 0xEE the block's own first byte
    };
    // The carried byte's index is 121 for n = m = 0, 121 + 10 + 14 = 145 for 5 and 7, and 121 +
    // 400 + 500 = 1021 for 200 and 250, still inside the 1,024 bytes. With 255 and 255 it is 1141,
    // so nothing is carried. Version 4 has no carried byte at all.
    for (const Case c : {Case{2, 0, 0, 0xC7}, Case{3, 5, 7, 0xC7}, Case{3, 200, 250, 0xC7},
                         Case{3, 255, 255, 0xEE} /* 1141: past buffer 1 */, Case{4, 0, 0, 0xEE}}) {
        CMeasureProtocol p{kOldBuild, &notices};
        Bytes first(1024, 0);
        first[0] = c.version;
        // The walk of this version-4 block ends at the zero id after block 1, so the 0xC7 written
        // at 121 below does not disturb it.
        if (c.version == 4) first = FirstBlock(4, {Block(1)}, 200);
        first[77] = c.n;
        first[78 + 2 * c.n] = c.m;
        const std::size_t index = 121 + 2 * c.n + 2 * c.m;
        if (index < first.size()) first[index] = 0xC7;
        Bytes second = Blocks({Block(3)}, 40);
        // 0xEE differs from 0xC7, so the saved byte shows whether it was carried or is the block's
        // own. Version 4 needs a real id here because its second block is walked.
        second[0] = c.version == 4 ? 3 : 0xEE;
        ASSERT_EQ(p.AddFirstBlock(first), 1);
        ASSERT_EQ(p.AddSecondBlock(second), 1);
        EXPECT_EQ(p.Buffer2()[0], c.version == 4 ? 3 : c.expected) << "version " << int(c.version) << " n " << int(c.n);
        EXPECT_EQ(p.Buffer2()[1], second[1]) << "the rest of the block stays";
    }
}

// A call-forwarding list is kept if a test block came before it, or if an identity block says that
// more blocks of the transfer follow. A list that is not kept does not make AddFirstBlock fail.
TEST_F(OldProtocol, TheCallForwardingListNeedsItsTestAndAtMostTenEntries) {
    struct Case {
        const char* name;
        Bytes first;
        bool listKept;
    };
    Bytes list = Block(kCfList);
    // Byte 1 of the list is its entry count; ten is the largest accepted.
    list[1] = 10;
    Bytes longList = list;
    longList[1] = 11;
    // An identity block is four bytes: the id 15, the transfer number, the sequence number and the
    // number of blocks in the transfer.
    const Bytes midTransfer = {15, 7, 1, 2};  // sequence 1 of 2 blocks
    const Bytes lastOfOne = {15, 7, 1, 1};
    for (const Case& c : {Case{"no test block", FirstBlock(4, {Block(1), list}), false},
                          Case{"ten entries", FirstBlock(4, {Block(kCfTest), list}), true},
                          Case{"eleven entries", FirstBlock(4, {Block(kCfTest), longList}), false},
                          Case{"amid a transfer", FirstBlock(4, {midTransfer, list}), true},
                          Case{"at its last block", FirstBlock(4, {lastOfOne, list}), false}}) {
        CMeasureProtocol p{kOldBuild, &notices};
        EXPECT_EQ(p.AddFirstBlock(c.first), 1) << c.name;
        EXPECT_EQ(!p.GetBlock(kCfList).empty(), c.listKept) << c.name;
    }
}

TEST_F(OldProtocol, IdsFrom38AndId9StopTheWalkWithABeepKeepingTheBlocksBefore) {
    for (std::uint8_t stop : {38, 9, 85}) {
        RecordingNotifier n;
        CMeasureProtocol p{kOldBuild, &n};
        Bytes first = FirstBlock(4, {Block(1), Block(5)}, 400);
        // Blocks 1 and 5 take 6 and 13 bytes, so after the four-byte head the next id is read at
        // offset 23.
        first[4 + 6 + 13] = stop;
        first[4 + 6 + 13 + 1] = 0;
        first[4 + 6 + 13 + 20] = 3;  // a block after the stop is not reached
        EXPECT_EQ(p.AddFirstBlock(first), 1) << int(stop);
        EXPECT_EQ(n.beeps.size(), 1u) << int(stop);
        EXPECT_FALSE(p.GetBlock(1).empty());
        EXPECT_FALSE(p.GetBlock(5).empty());
        EXPECT_TRUE(p.GetBlock(3).empty());
    }
}

TEST_F(OldProtocol, AnIdentityBlockOutOfSequenceRefusesTheFirstBlock) {
    struct Case {
        Bytes later;
        int result;
    };
    // After block 1 of 3 in transfer 7, only sequence 2 with the same transfer and total fits. The
    // other cases change the transfer number, skip to sequence 3, or change the total to 4.
    for (const Case& c : {Case{{15, 7, 2, 3}, 1}, Case{{15, 8, 2, 3}, 0}, Case{{15, 7, 3, 3}, 0},
                          Case{{15, 7, 2, 4}, 0}}) {
        RecordingNotifier n;
        CMeasureProtocol p{kOldBuild, &n};
        EXPECT_EQ(p.AddFirstBlock(FirstBlock(4, {{15, 7, 1, 3}, Block(1), c.later})), c.result);
        // A refusal takes back what was read before it: the state is kEmpty although block 1 was
        // valid.
        EXPECT_EQ(p.GetState(), c.result == 1 ? CMeasureProtocol::kFirstBlockTaken : CMeasureProtocol::kEmpty);
        EXPECT_EQ(n.beeps.size(), c.result == 1 ? 0u : 1u);
    }
}

TEST_F(OldProtocol, FirstAndSecondBlockRefusals) {
    EXPECT_EQ(protocol.AddSecondBlock(Block(3)), 0) << "no first block";
    EXPECT_EQ(protocol.GetState(), CMeasureProtocol::kEmpty);
    // Three bytes are less than the four-byte head, and 1,025 are one more than the buffer holds.
    EXPECT_EQ(protocol.AddFirstBlock(Bytes(3, 4)), 0);
    EXPECT_EQ(protocol.AddFirstBlock(Bytes(1025, 4)), 0);
    // Versions 2 and 3 have a fixed layout instead of a walk, and 86 bytes are too few for it.
    Bytes shortFixed(86, 0);
    shortFixed[0] = 3;
    EXPECT_EQ(protocol.AddFirstBlock(shortFixed), 0);
    EXPECT_EQ(protocol.GetState(), CMeasureProtocol::kEmpty);
    // The zeros after the head end the walk at once, and a version-4 block that yields no blocks
    // is refused.
    EXPECT_EQ(protocol.AddFirstBlock(FirstBlock(4, {}, 100)), 0) << "a version-4 block without blocks";

    Bytes unknownVersion(50, 0x33);
    unknownVersion[0] = 9;
    ASSERT_EQ(protocol.AddFirstBlock(unknownVersion), 1) << "kept unparsed";
    EXPECT_TRUE(notices.boxes.empty());
    // An oversized second block is refused but still moves the state to kSecondBlockTaking, from
    // which a valid one is accepted. Once that one completes the protocol, further blocks are
    // refused.
    EXPECT_EQ(protocol.AddSecondBlock(Bytes(1025, 1)), 0);
    EXPECT_EQ(protocol.GetState(), CMeasureProtocol::kSecondBlockTaking);
    EXPECT_EQ(protocol.AddSecondBlock(Bytes(10, 1)), 1) << "a further second block may come";
    EXPECT_EQ(protocol.AddSecondBlock(Bytes(10, 1)), 0) << "complete";
}

TEST_F(OldProtocol, ResetKeepsHeaderBlock2AndTheFileName) {
    protocol.SetHeaderStrings("w", "x", "y", "z");
    ASSERT_EQ(protocol.AddFirstBlock(FirstBlock(4, {Block(1)})), 1);
    protocol.Reset();
    EXPECT_EQ(protocol.GetState(), CMeasureProtocol::kEmpty);
    EXPECT_TRUE(protocol.GetBlock(1).empty());
    EXPECT_EQ(protocol.GetHeaderBlock2()[0], "w");
    // Reset zeroes the buffer as well as forgetting the blocks, while the header strings survive
    // for the next measurement.
    EXPECT_EQ(protocol.Buffer1()[0], 0);
}

}  // namespace
}  // namespace devlink::old_build
