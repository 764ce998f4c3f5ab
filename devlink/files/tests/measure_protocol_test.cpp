/*
 * Checks how CMeasureProtocol takes a measurement apart and puts it together again, from received
 * chunks and from stored files. The small builders below make blocks, identities and chunks, which
 * go to AddFirstChunk() and then AddChunk(), or as a whole image to ParseFile() or Load(). Results
 * are compared by return value, state, data length and the beeps and boxes a RecordingNotifier
 * collects. Golden files pin the stored bytes, and the tables of cases pin the sizes and block ids
 * at which the behaviour changes.
 */
#include "devlink/files/measure_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <optional>
#include <set>

#include "devlink/files/tests/test_support.h"

namespace devlink {
namespace {

using testing::Bytes;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// A block as long as the table says, with its id in byte 0. The id must have a size above 0, which
// rules out 76 to 85, or b[0] would lie outside the vector.
Bytes Block(std::uint8_t id, std::uint8_t fill = 0x5A) {
    Bytes b(kBlockTypes[id].size, fill);
    b[0] = id;
    return b;
}

// Block 15, four bytes long. In the cases below code 0 ends the transfer and code 1 announces
// more; code 2 ends it at sequence 2 but not at sequence 1.
Bytes Identity(std::uint8_t transfer, std::uint8_t sequence, std::uint8_t code) { return {15, transfer, sequence, code}; }

// A braced part such as {9} is one byte of value 9, not nine zero bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The version is in the first byte, and the blocks begin behind these four bytes.
const Bytes kV4Head = {4, 0, 0, 0};

// The headers are all zero, so this matches a saved file just when no header strings were set.
Bytes FileImage(const Bytes& data) {
    Bytes image(CMeasureProtocol::kFileHeaderSize, 0);
    image.insert(image.end(), data.begin(), data.end());
    return image;
}

TEST(BlockTypeTable, MatchesTheListedSizesAndKeepRules) {
    // Transcribed by hand from the block list, id by id.
    const int sizes[kBlockTypeCount] = {
        1,   6,   53,  5,   32,  13,  22,  38,  31,  1,   49,  3,   29,  2,   252, 4,   48,  6,   55,  59,  26,  55,
        94,  197, 54,  198, 32,  68,  55,  234, 164, 13,  40,  55,  72,  296, 256, 104, 199, 451, 1,   298, 130, 94,
        68,  79,  188, 13,  452, 1518, 42, 54,  203, 131, 255, 74,  210, 454, 455, 261, 116, 263, 54,  426, 257, 257,
        415, 144, 293, 222, 199, 19,  464, 223, 496, 245, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
    const std::set<int> keepFlagOne = {15, 21, 28, 33, 45, 51, 62};
    // Ids 0, 9, 64 and 65 have a size and yet no place, so a size above 0 does not mean that a
    // block is kept.
    const std::set<int> noPlace = {0, 9, 64, 65, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85};
    for (int id = 0; id < kBlockTypeCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(kBlockTypes[id].size, sizes[id]);
        EXPECT_EQ(kBlockTypes[id].KeepFlag(), keepFlagOne.count(id) ? 1u : 0u);
        EXPECT_EQ(kBlockTypes[id].keep == BlockKeep::None, noPlace.count(id) == 1);
    }
    EXPECT_EQ(kBlockTypes[0].name, "End of block'ID==0'");
    EXPECT_EQ(kBlockTypes[21].name, "MP_CONFIG_TYPE(S12)");
    EXPECT_EQ(kBlockTypes[75].name, "MP_ADSL_04_CONFIG_TYPE");
    EXPECT_EQ(kBlockTypes[80].name, "");
}

// --- golden files ---

TEST(MeasureProtocolGolden, TwoReceivedChunksSaveAsTheGoldenFile) {
    // The chunks carry blocks 1, 2, 3, 5 and 32 (6 + 53 + 5 + 13 + 40 = 117 bytes) and two
    // identities of 4 bytes. With the version head of 4 and the headers of 320 the file has 449
    // bytes.
    testing::TempDir dir;
    testing::RecordingNotifier notes;
    CMeasureProtocol p(kNewBuild, &notes);
    p.SetHeaderStrings("Lintor", "0301234567", "Customer A", "12/17/26 10:20:30");
    EXPECT_EQ(p.AddFirstChunk(testing::Golden("v4_chunk1.bin")), 1);
    EXPECT_EQ(p.GetState(), CMeasureProtocol::kMoreExpected);
    EXPECT_EQ(p.AddChunk(testing::Golden("v4_chunk2.bin")), 1);
    EXPECT_EQ(p.GetState(), CMeasureProtocol::kFinished);
    ASSERT_EQ(p.Save(dir / "out.vtm"), 1);
    EXPECT_EQ(testing::ReadBytes(dir / "out.vtm"), testing::Golden("v4.vtm"));
    EXPECT_TRUE(notes.beeps.empty());
}

TEST(MeasureProtocolGolden, VersionFourFileLoadsWithItsBlocks) {
    testing::TempDir dir;
    testing::WriteBytes(dir / "in.vtm", testing::Golden("v4.vtm"));
    CMeasureProtocol p;
    ASSERT_EQ(p.Load(dir / "in.vtm"), 1);
    EXPECT_EQ(p.GetState(), CMeasureProtocol::kFinished);
    EXPECT_EQ(p.GetFileName(), dir / "in.vtm");
    EXPECT_EQ(p.GetHeaderBlock2()[2], "Customer A");
    for (int id : {1, 2, 3, 5, 32}) {
        SCOPED_TRACE(id);
        // The size includes the id byte, as in the table.
        ASSERT_THAT(p.GetBlock(id), SizeIs(kBlockTypes[id].size));
        EXPECT_EQ(p.GetBlock(id)[0], id);
    }
    EXPECT_THAT(p.GetBlock(15), ElementsAre(15, 7, 2, 0));  // the later identity replaced the first
    EXPECT_TRUE(p.GetBlock(33).empty());
}

TEST(MeasureProtocolGolden, OldBuildFileLoadsBothBlocks) {
    testing::TempDir dir;
    testing::WriteBytes(dir / "old.vtm", testing::Golden("old_build_2368.vtm"));
    CMeasureProtocol p;
    ASSERT_EQ(p.Load(dir / "old.vtm"), 1);
    EXPECT_EQ(p.GetState(), CMeasureProtocol::kFinished);
    EXPECT_EQ(p.GetHeaderBlock1()[0], "Old header");
    for (int id : {1, 3, 5, 33}) EXPECT_FALSE(p.GetBlock(id).empty()) << id;
    // Code 2 at sequence 2 marks the last part, which agrees with the finished state above.
    EXPECT_THAT(p.GetBlock(15), ElementsAre(15, 9, 2, 2));
}

TEST(MeasureProtocolGolden, VersionTwoFileLoadsAndSavesByteForByte) {
    testing::TempDir dir;
    const Bytes golden = testing::Golden("v2_733.vtm");
    testing::WriteBytes(dir / "v2.vtm", golden);
    CMeasureProtocol p;
    ASSERT_EQ(p.Load(dir / "v2.vtm"), 1);
    EXPECT_EQ(p.GetState(), CMeasureProtocol::kFinished);
    // Version 2 is split by fixed sizes: 162 + 251 = 413 bytes of data, and with 320 bytes of
    // headers the 733 of the file.
    EXPECT_EQ(p.GetDataLength(), 162u + 251u);
    ASSERT_EQ(p.Save(dir / "again.vtm"), 1);
    EXPECT_EQ(testing::ReadBytes(dir / "again.vtm"), golden);
}

// --- ParseFile sizes ---

struct ParseCase {
    const char* name;
    std::size_t size;
    // Must be -1 for sizes up to 320, because the version is written to image[320].
    int version;  // -1: no data bytes
    int result;
    int state;
    bool box;
};

TEST(MeasureProtocolParseFile, SizesAndVersions) {
    // The version 2 sizes lie around its fixed chunks: 481 is one byte short of 320 + 162, 600
    // holds the first chunk but not the 251 bytes of the second, and 740 leaves 7 bytes over,
    // which gives result 0 although the state is finished. At 2100 bytes the surplus is accepted.
    // Versions 3 and 4 load at each size listed up to 0xFFFF; one byte more is refused before any
    // version counts.
    const ParseCase cases[] = {
        {"empty", 0, -1, 0, 0, false},
        {"below one header block", 159, -1, 0, 0, false},
        {"one header block only", 200, -1, 0, 0, false},
        {"headers only", 320, -1, 1, 0, false},
        {"v2 first chunk too short", 481, 2, 0, 0, false},
        {"v2 first chunk only", 600, 2, 0, CMeasureProtocol::kFirstChunkTaken, false},
        {"v2 complete", 733, 2, 1, CMeasureProtocol::kFinished, false},
        {"v2 with bytes left over", 740, 2, 0, CMeasureProtocol::kFinished, false},
        {"v2 over 2000 bytes", 2100, 2, 1, CMeasureProtocol::kFinished, false},
        {"v1", 400, 1, 0, 0, true},
        {"v5 in the old format", 400, 5, 0, 0, true},
        {"v3 old build", 2368, 3, 1, CMeasureProtocol::kFinished, false},
        {"v3 any size", 1500, 3, 1, CMeasureProtocol::kFinished, false},
        {"v4 any size", 1000, 4, 1, CMeasureProtocol::kFinished, false},
        {"v4 old build", 2368, 4, 1, CMeasureProtocol::kFinished, false},
        {"largest 16-bit size", 0xFFFF, 4, 1, CMeasureProtocol::kFinished, false},
        {"over 16 bits", 0x10000, 4, 0, 0, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image(c.size, 0);
        if (c.version >= 0) {
            image[320] = static_cast<std::uint8_t>(c.version);
            if (c.version == 4) {  // a block after the version head, then zeros
                // Zeros alone would be a first chunk without blocks, which is refused; the block
                // goes to 320 + 4, right behind the version head.
                const Bytes b = Block(1);
                std::copy(b.begin(), b.end(), image.begin() + 324);
            }
        }
        testing::RecordingNotifier notes;
        CMeasureProtocol p(kNewBuild, &notes);
        EXPECT_EQ(p.ParseFile(image), c.result);
        EXPECT_EQ(p.GetState(), c.state);
        ASSERT_EQ(notes.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(notes.boxes[0].text, "This protocol type is not supported!");
            EXPECT_EQ(notes.boxes[0].icon, BoxIcon::Warning);
        }
    }
}

TEST(MeasureProtocolParseFile, OldBuildSizeTakesBothBlocksOfVersionThree) {
    Bytes image(kOldMeasureFileSize, 0x44);
    image[320] = 3;
    CMeasureProtocol p;
    ASSERT_EQ(p.ParseFile(image), 1);
    // The first chunk holds both blocks, the second chunk the second block again.
    EXPECT_EQ(p.GetDataLength(), 2 * kOldMeasureBlockSize + kOldMeasureBlockSize);
}

// --- chunk assembly ---

struct ChunkCase {
    const char* name;
    // Without a value the call gets a default span, whose data pointer is null.
    std::optional<Bytes> first;  // nullopt: no data
    std::optional<Bytes> second;
    int firstResult;
    // The states are plain numbers here; 5 is kFinished, after which a further chunk is refused.
    int stateAfterFirst;
    int secondResult;
    int stateAfterSecond;
    std::size_t beeps;
    // Counts the bytes the walk accepted, version head included, not the bytes received.
    std::uint32_t dataLength;  // after both
};

TEST(MeasureProtocolChunks, AssemblyEdgeCases) {
    const Bytes b1 = Block(1), b3 = Block(3), b5 = Block(5);
    // 87 bytes is the shortest version 3 first chunk accepted; the case with one byte less is
    // refused.
    const Bytes v3 = [] {
        Bytes c(87, 0x33);
        c[0] = 3;
        return c;
    }();
    // A zero id ends a walk quietly, while an unknown id or a block running past the chunk ends it
    // with a beep; in a first chunk such an error also finishes the protocol. An identity that
    // does not fit the transfer is still counted, but the blocks behind it are not: 4 + 4 + 4,
    // without the 13 of block 5. In the cases that leave state 1 the first chunk returns 0, and
    // yet the second is taken. Version 3 data is counted without a walk, 87 + 100 = 187.
    const ChunkCase cases[] = {
        {"first without data", std::nullopt, Cat({b5}), 0, 5, 0, 5, 0, 0},
        {"first shorter than the version head", Bytes{4, 0, 0}, Cat({b5}), 0, 5, 0, 5, 0, 0},
        {"v3 first of 86 bytes", Bytes(v3.begin(), v3.end() - 1), Cat({b5}), 0, 0, 0, 0, 0, 0},
        {"v3 in two chunks", v3, Bytes(100, 7), 1, 2, 1, 5, 0, 187},
        {"v4 first without blocks", Cat({kV4Head, {0, 9, 9}}), Cat({b5}), 0, 1, 1, 5, 0, 4 + 13},
        {"v4 first cut at a zero id", Cat({kV4Head, b1, {0, 1, 2, 3}}), Cat({b5}), 1, 2, 1, 5, 0, 4 + 6 + 13},
        {"second cut where its walk ends", Cat({kV4Head, b1}), Cat({b5, {0, 0xEE, 0xEE}}), 1, 2, 1, 5, 0, 4 + 6 + 13},
        {"second starting with a zero byte", Cat({kV4Head, b1}), Cat({{0}, b5}), 1, 2, 1, 5, 0, 4 + 6},
        {"second without data", Cat({kV4Head, b1}), std::nullopt, 1, 2, 0, 2, 1, 4 + 6},
        {"second over 1024 bytes", Cat({kV4Head, b1}), Bytes(1025, 1), 1, 2, 0, 3, 0, 4 + 6},
        {"unknown id in the first", Cat({kV4Head, b1, {9}, b3}), Cat({b5}), 1, 5, 0, 5, 1, 4 + 6},
        {"block past the first chunk", Cat({kV4Head, b1, {3, 1}}), Cat({b5}), 1, 5, 0, 5, 1, 4 + 6},
        {"unknown id in the second", Cat({kV4Head, b1}), Cat({b3, {76}}), 1, 2, 1, 5, 1, 4 + 6 + 5},
        {"identity: last chunk in the first", Cat({kV4Head, b1, Identity(1, 1, 0)}), Cat({b5}), 1, 5, 0, 5, 0, 4 + 6 + 4},
        {"identity: more, then last",  Cat({kV4Head, Identity(1, 1, 1)}), Cat({Identity(1, 2, 0), b5}), 1, 3, 1, 5, 0, 4 + 4 + 4 + 13},
        {"identity: code 2 at sequence 1", Cat({kV4Head, Identity(1, 1, 2)}), Cat({Identity(1, 2, 2)}), 1, 3, 1, 5, 0, 12},
        {"identity: code 2 at sequence 2", Cat({kV4Head, Identity(1, 2, 2)}), Cat({b5}), 1, 5, 0, 5, 0, 8},
        {"identity out of sequence", Cat({kV4Head, Identity(1, 1, 1)}), Cat({Identity(1, 3, 0), b5}), 1, 3, 1, 5, 1, 4 + 4 + 4},
        {"identity of another transfer", Cat({kV4Head, Identity(1, 1, 1)}), Cat({Identity(2, 2, 0), b5}), 1, 3, 1, 5, 1, 4 + 4 + 4},
        {"identity with an unknown code", Cat({kV4Head, b1, Identity(1, 1, 7)}), Cat({b5}), 0, 1, 1, 5, 1, 4 + 6 + 4 + 13},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RecordingNotifier notes;
        CMeasureProtocol p(kNewBuild, &notes);
        EXPECT_EQ(p.AddFirstChunk(c.first ? std::span<const std::uint8_t>(*c.first) : std::span<const std::uint8_t>()),
                  c.firstResult);
        EXPECT_EQ(p.GetState(), c.stateAfterFirst);
        // The second chunk is sent even when the first was refused or finished the protocol, to
        // pin what happens then.
        EXPECT_EQ(p.AddChunk(c.second ? std::span<const std::uint8_t>(*c.second) : std::span<const std::uint8_t>()),
                  c.secondResult);
        EXPECT_EQ(p.GetState(), c.stateAfterSecond);
        EXPECT_EQ(notes.beeps.size(), c.beeps);
        EXPECT_EQ(p.GetDataLength(), c.dataLength);
        // Whatever was taken serialises into exactly the counted bytes.
        if (p.GetState() == CMeasureProtocol::kFinished) {
            // Cases finished without any data have a length of 0 and serialise to the headers
            // alone.
            Bytes image(CMeasureProtocol::kFileHeaderSize + p.GetDataLength());
            EXPECT_EQ(p.Serialize(image), 1);
        }
    }
}

TEST(MeasureProtocolChunks, SavedFileHoldsOnlyTheWalkedBytes) {
    testing::TempDir dir;
    CMeasureProtocol p;
    // The zero id cuts off the two 0xFF bytes, and the leading zero of the second chunk hides
    // block 5, so 4 + 6 bytes of data remain.
    const Bytes first = Cat({kV4Head, Block(1, 0x11), {0, 0xFF, 0xFF}});
    const Bytes second = Cat({{0}, Block(5)});
    p.AddFirstChunk(first);
    p.AddChunk(second);
    ASSERT_EQ(p.Save(dir / "cut.vtm"), 1);
    EXPECT_EQ(testing::ReadBytes(dir / "cut.vtm"), FileImage(Cat({kV4Head, Block(1, 0x11)})));
}

TEST(MeasureProtocolChunks, UnsupportedVersionShowsTheBoxAndIsNotFinished) {
    testing::RecordingNotifier notes;
    CMeasureProtocol p(kNewBuild, &notes);
    EXPECT_EQ(p.AddFirstChunk(Bytes{6, 0, 0, 0, 1}), 0);
    EXPECT_EQ(p.GetState(), CMeasureProtocol::kUnsupportedVersion);
    ASSERT_THAT(notes.boxes, SizeIs(1));
    EXPECT_EQ(notes.boxes[0].text, "Unsupported protocol version 6!\nPlease download the new program version from " +
                                       std::string(CMeasureProtocol::kUpdateAddress) + ".");
    // Block 5 is valid in itself; it is refused because of the version seen before.
    EXPECT_EQ(p.AddChunk(Block(5)), 0);
}

TEST(MeasureProtocolBlocks, KeepRules) {
    CMeasureProtocol p;
    // Two statistic blocks, one of the second kind, then two more of either: the count is shared.
    Bytes first = Cat({kV4Head, Block(51, 0xA0), Block(51, 0xA1), Block(62, 0xB2), Block(62, 0xB3), Block(51, 0xA4)});
    first = Cat({first, Block(1, 0x01), Block(1, 0x02), Block(21, 0x01), Block(21, 0x02)});
    // One hop more than there is room for, each filled with its own index so that the last one
    // kept can be told apart.
    for (int i = 0; i < kMaxTraceHops + 1; ++i) first = Cat({first, Block(45, static_cast<std::uint8_t>(i))});
    first = Cat({first, Block(3)});
    ASSERT_EQ(p.AddFirstChunk(first), 1);

    EXPECT_EQ(p.GetStatisticCount(), 4);
    EXPECT_EQ(p.GetStatistic(51, 0)[1], 0xA0);
    EXPECT_EQ(p.GetStatistic(51, 1)[1], 0xA1);
    // Index 2 belongs to a block of type 62; with a shared count, asking for it under type 51
    // finds nothing.
    EXPECT_TRUE(p.GetStatistic(51, 2).empty());
    EXPECT_EQ(p.GetStatistic(62, 2)[1], 0xB2);
    EXPECT_EQ(p.GetStatistic(62, 3)[1], 0xB3);
    EXPECT_TRUE(p.GetStatistic(51, 4).empty());  // the fifth was skipped

    EXPECT_EQ(p.GetBlock(1)[1], 0x01);   // first kept
    EXPECT_EQ(p.GetBlock(21)[1], 0x02);  // last kept
    EXPECT_EQ(p.GetTraceHopCount(), kMaxTraceHops);
    EXPECT_EQ(p.GetTraceHop(kMaxTraceHops - 1)[1], kMaxTraceHops - 1);
    EXPECT_FALSE(p.GetBlock(3).empty());  // the walk went on after the skipped hop
    // Skipped and replaced blocks still count, since the data is saved as received.
    EXPECT_EQ(p.GetDataLength(), first.size());
}

TEST(MeasureProtocolBlocks, IdsWithoutPlaceStopTheWalk) {
    // 9, 64 and 65 have a size but no place, 76 and 85 have size 0, and 86 and 255 lie past the
    // end of the table.
    for (int id : {9, 64, 65, 76, 85, 86, 255}) {
        SCOPED_TRACE(id);
        testing::RecordingNotifier notes;
        CMeasureProtocol p(kNewBuild, &notes);
        // The 300 zeros leave room even for the 257 bytes listed for 64 and 65, so the walk stops
        // because of the id and not because the chunk ends.
        Bytes chunk = Cat({kV4Head, Block(1), {static_cast<std::uint8_t>(id)}, Bytes(300, 0), Block(3)});
        EXPECT_EQ(p.AddFirstChunk(chunk), 1);
        EXPECT_EQ(p.GetState(), CMeasureProtocol::kFinished);
        EXPECT_EQ(notes.beeps.size(), 1u);
        EXPECT_FALSE(p.GetBlock(1).empty());
        EXPECT_TRUE(p.GetBlock(3).empty());
    }
}

TEST(MeasureProtocolBlocks, OldBuildKnowsOnlyItsIds) {
    // 37 is known to both builds and 38 to the new one alone, so the old build stops with a beep
    // between the two.
    const Bytes chunk = Cat({kV4Head, Block(37), Block(38)});
    testing::RecordingNotifier notes;
    CMeasureProtocol oldBuild(kOldBuild, &notes);
    oldBuild.AddFirstChunk(chunk);
    EXPECT_FALSE(oldBuild.GetBlock(37).empty());
    EXPECT_TRUE(oldBuild.GetBlock(38).empty());
    EXPECT_EQ(notes.beeps.size(), 1u);

    CMeasureProtocol newBuild;
    newBuild.AddFirstChunk(chunk);
    EXPECT_FALSE(newBuild.GetBlock(38).empty());
}

TEST(MeasureProtocolFiles, TwoProtocolsInARowAreSavedApart) {
    testing::TempDir dir;
    CMeasureProtocol p;
    for (std::uint8_t fill : {0x10, 0x20}) {
        // Needed before each round, because a finished protocol takes no more chunks.
        p.Reset();
        p.SetHeaderStrings("a", "b", "c", "d");
        p.AddFirstChunk(Cat({kV4Head, Block(1, fill)}));
        p.AddChunk(Block(5, fill));
        ASSERT_EQ(p.GetState(), CMeasureProtocol::kFinished);
        ASSERT_EQ(p.Save(dir / std::to_string(fill)), 1);
    }
    p.Reset();
    // The name is the fill in decimal: 0x20 is 32.
    ASSERT_EQ(p.Load(dir / "32"), 1);
    EXPECT_EQ(p.GetBlock(1)[1], 0x20);
    // 23 bytes and not 46: nothing of the first protocol was carried into the second file.
    EXPECT_EQ(p.GetDataLength(), 4u + 6u + 13u);
}

TEST(MeasureProtocolFiles, HeaderFieldsKeepThirtyNineCharacters) {
    CMeasureProtocol p;
    const std::string longText(45, 'x');
    p.SetHeaderStrings(longText, "", "", "");
    Bytes image(CMeasureProtocol::kFileHeaderSize);
    ASSERT_EQ(p.Serialize(image), 1);
    // The second header block starts at byte 160. Of the 45 characters 39 are kept, in bytes 160
    // to 198, and byte 199 holds the terminating zero.
    EXPECT_EQ(image[160 + 38], 'x');
    EXPECT_EQ(image[160 + 39], 0);
    CMeasureProtocol back;
    // An image of 320 bytes without any data is accepted, so the headers can be read back alone.
    back.ParseFile(image);
    EXPECT_EQ(back.GetHeaderBlock2()[0], std::string(39, 'x'));
}

TEST(MeasureProtocolFiles, FailuresLeaveNoFile) {
    testing::TempDir dir;
    CMeasureProtocol p;
    p.AddFirstChunk(testing::Golden("v4_chunk1.bin"));
    p.AddChunk(testing::Golden("v4_chunk2.bin"));
    EXPECT_EQ(p.Save(dir / "missing-folder/x.vtm"), 0);
    {
        // 400 lies behind the 320 bytes of headers and short of the end, so the save can begin but
        // not complete.
        testing::FileSizeLimit limit(400);  // the file needs 449 bytes
        EXPECT_EQ(p.Save(dir / "full.vtm"), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "full.vtm"));
    // A device that refuses the bytes is left where it is.
    const std::string device = dir / "device";
    // Creating a device node needs privileges; without them this part is skipped and the test goes
    // on.
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0) {  // the "full" device
        EXPECT_EQ(p.Save(device), 0);
        EXPECT_TRUE(std::filesystem::exists(device));
    }

    EXPECT_EQ(p.Load(dir / "nothing.vtm"), 0);
    // Each byte is 4, the version byte included, so the size is the one reason left for the
    // refusal.
    testing::WriteBytes(dir / "big.vtm", Bytes(0x10000, 4));
    EXPECT_EQ(p.Load(dir / "big.vtm"), 0);
}

}  // namespace
}  // namespace devlink
