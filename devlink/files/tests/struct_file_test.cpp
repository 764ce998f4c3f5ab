/*
 * Checks the version-5 file format on two levels: CStructFile keeps an image of blob, name and
 * typed records and reads or writes it as a file, and CVtm5 fills such an image from chunks
 * received one after another. Small builders make the records, and golden files fix the exact
 * bytes. Several tests read image offsets directly: L at 0 counts the bytes after itself, and the
 * offsets of blob, name and record section stand at 5, 9 and 13, each counted from byte 4. The
 * remaining tests cover size caps, damaged images, failed writes and chunk order.
 */
#include "devlink/files/vtm5.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "devlink/files/block_types.h"
#include "platform/byte_order.h"
#include "devlink/files/tests/test_support.h"

namespace devlink {
namespace {

using testing::Bytes;
using testing::U16;
using testing::U32;

// Builds a record: a 16-bit length that includes the four-byte head, a 16-bit type, then the data.
// Record(1, 4) has length 8. The length field limits dataSize to 65,531.
Bytes Record(std::uint16_t type, std::size_t dataSize, std::uint8_t fill = 0x42) {
    Bytes r(CStructFile::kRecordHeadSize + dataSize, fill);
    platform::PutU16(r, 0, static_cast<std::uint16_t>(r.size()));
    platform::PutU16(r, 2, type);
    return r;
}

// The head gives length 8 and type 15; the data repeats the id 15 and adds the transfer, the
// sequence and a code saying whether more chunks follow.
Bytes IdentityRecord(std::uint8_t transfer, std::uint8_t sequence, std::uint8_t code) {
    return {8, 0, 15, 0, 15, transfer, sequence, code};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<std::uint16_t> Types(const CStructFile& f) {
    std::vector<std::uint16_t> types;
    // A null pointer asks for the first record, and an empty result ends the walk. Passing &*r is
    // fine because the call finishes before r is assigned.
    for (auto r = f.NextRecord(nullptr); r; r = f.NextRecord(&*r)) types.push_back(r->type);
    return types;
}

TEST(StructFileGolden, FreshFileIsFiftyNineBytes) {
    testing::TempDir dir;
    CStructFile f;
    ASSERT_EQ(f.Write(dir / "fresh.vtm"), 1);
    // 59 bytes are the 42-byte file header and an empty image of 17: L, one byte, and three
    // four-byte offsets.
    EXPECT_EQ(testing::ReadBytes(dir / "fresh.vtm"), testing::Golden("struct_fresh.vtm"));
    EXPECT_EQ(f.GetPath(), dir / "fresh.vtm");

    CStructFile back;
    EXPECT_EQ(back.Read(dir / "fresh.vtm"), 1);
    EXPECT_EQ(back.GetRecordCount(), 0);
    EXPECT_FALSE(back.NextRecord(nullptr));
}

TEST(StructFileGolden, VersionFiveProtocolInTwoChunks) {
    testing::TempDir dir;
    testing::RecordingNotifier notes;
    CVtm5 vtm(&notes);
    vtm.Reset();
    vtm.SetStrings("Lintor", "0301234567", "Customer B", "12/17/26 11:00:00");
    {
        // The chunk buffer is gone before the next chunk arrives.
        auto chunk = std::make_unique<Bytes>(testing::Golden("v5_chunk1.bin"));
        EXPECT_EQ(vtm.AddChunk(*chunk), 1);
        // Overwriting the chunk before it is freed makes the golden comparison fail if the object
        // kept a reference instead of a copy.
        std::fill(chunk->begin(), chunk->end(), 0xEE);
    }
    EXPECT_EQ(vtm.GetState(), CVtm5::kMoreExpected);
    EXPECT_EQ(vtm.AddChunk(testing::Golden("v5_chunk2.bin")), 1);
    EXPECT_EQ(vtm.GetState(), CVtm5::kComplete);
    EXPECT_TRUE(notes.beeps.empty());
    ASSERT_EQ(vtm.Write(dir / "v5.vtm"), 1);
    EXPECT_EQ(testing::ReadBytes(dir / "v5.vtm"), testing::Golden("v5.vtm"));
}

TEST(StructFileGolden, VersionFiveFileLoads) {
    testing::TempDir dir;
    testing::WriteBytes(dir / "v5.vtm", testing::Golden("v5.vtm"));
    CVtm5 vtm;
    ASSERT_EQ(vtm.Load(dir / "v5.vtm"), 1);
    // A loaded file counts as complete at once, with no chunks to wait for.
    EXPECT_EQ(vtm.GetState(), CVtm5::kComplete);
    EXPECT_EQ(vtm.GetRecordCount(), 5);
    EXPECT_THAT(Types(vtm), ::testing::ElementsAre(65, 1, 2, 5, 64));
    const auto number = vtm.FindRecord(2);
    ASSERT_TRUE(number);
    EXPECT_EQ(number->Data().size(), kBlockTypes[2].size);
    EXPECT_EQ(number->Data()[0], 2);
    const auto strings = vtm.FindRecord(kInstallerBlockId);
    ASSERT_TRUE(strings);
    // The data starts with an id byte followed by four strings of 64 bytes, so the third string
    // begins at 1 + 2 * 64 = 129.
    EXPECT_EQ(platform::GetText(strings->Data(), 1 + 2 * 64, 64), "Customer B");
    EXPECT_FALSE(vtm.FindRecord(15));
}

TEST(StructFileRead, HeaderAndLengthChecks) {
    struct Case {
        const char* name;
        std::uint32_t version;
        int lengthSkew;  // added to the stored L
        std::size_t cut;  // bytes cut off the end
        int result;
        bool keepsOldImage;
    };
    // Only the high word of the version decides, so 0x0002ABCD passes as version 2. A refused
    // version leaves the old image in place, while a wrong L or a short file leaves an empty one.
    const Case cases[] = {
        {"version 3", 0x00030000, 0, 0, 1, false},
        {"version 2", 0x00020000, 0, 0, 1, false},
        {"version 2, other low word", 0x0002ABCD, 0, 0, 1, false},
        {"version 4", 0x00040000, 0, 0, 0, true},
        {"version 1", 0x00010000, 0, 0, 0, true},
        {"L larger than the file", 0x00030000, 1, 0, 0, false},
        {"L smaller than the file", 0x00030000, -1, 0, 0, false},
        {"shorter than the header", 0x00030000, 0, 30, 0, false},
    };
    testing::TempDir dir;
    const Bytes golden = testing::Golden("v5.vtm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = golden;
        platform::PutU32(file, 2, c.version);
        // L stands at file offset 42, right after the file header. A skew of -1 wraps in unsigned
        // arithmetic and gives L - 1.
        platform::PutU32(file, 42, static_cast<std::uint32_t>(U32(file, 42) + c.lengthSkew));
        // A cut of 30 leaves 42 - 30 = 12 bytes, less than the file header.
        file.resize(c.cut ? 42 - c.cut : file.size());
        testing::WriteBytes(dir / "in.vtm", file);

        CStructFile f;
        // The record of type 7 marks the old image and sets the changed flag, so both can be
        // checked after the read.
        f.AddRecords(Record(7, 3), 1);
        EXPECT_EQ(f.Read(dir / "in.vtm"), c.result);
        // The flag is cleared even when the version or L is refused; it stays set only for the
        // file too short to hold a header.
        EXPECT_EQ(f.IsChanged(), c.cut != 0);  // cleared by any read of a whole header
        if (c.result == 1) {
            EXPECT_EQ(f.GetRecordCount(), 5);
        } else if (c.keepsOldImage) {
            EXPECT_THAT(Types(f), ::testing::ElementsAre(7));
        } else {
            EXPECT_EQ(f.GetImage().size(), CStructFile::kImageHeaderSize);
        }
    }
    CStructFile f;
    EXPECT_EQ(f.Read(dir / "missing.vtm"), 0);
}

TEST(StructFileRecords, SectionCapAfterTheFirstAddition) {
    CStructFile f;
    EXPECT_EQ(f.AddRecords(Record(1, 20000), 1), 1);  // the first addition is stored whatever its size
    // The cap counts what is already stored, so after the oversized first addition even a bare
    // four-byte head is refused.
    EXPECT_EQ(f.AddRecords(Record(2, 0), 1), 0);
    EXPECT_EQ(f.GetRecordCount(), 1);

    CStructFile g;
    // With its head this record takes 16,380 bytes, which leaves room for exactly one empty record
    // of four.
    ASSERT_EQ(g.AddRecords(Record(1, CStructFile::kMaxRecordSection - 8), 1), 1);
    EXPECT_EQ(g.AddRecords(Record(2, 0), 1), 1);  // exactly 16,384 bytes of records
    // The image is copied because a later change could alter the bytes behind the view that
    // GetImage returns.
    const std::vector<std::uint8_t> before(g.GetImage().begin(), g.GetImage().end());
    EXPECT_EQ(g.AddRecords(Record(3, 0), 1), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), g.GetImage().begin(), g.GetImage().end()));
}

TEST(StructFileRecords, AddRecordsChecksTheGivenLengths) {
    CStructFile f;
    EXPECT_EQ(f.AddRecords({}, 1), 0);
    EXPECT_EQ(f.AddRecords(Record(1, 4), 0), 0);
    EXPECT_EQ(f.AddRecords(Record(1, 4), 2), 0);                    // fewer records than counted
    EXPECT_EQ(f.AddRecords(Bytes{3, 0, 1, 0, 9, 9}, 1), 0);        // length below the head
    EXPECT_EQ(f.AddRecords(Bytes{40, 0, 1, 0, 9, 9}, 1), 0);       // length past the bytes
    EXPECT_EQ(f.AddRecords(Cat({Record(1, 2), Record(2, 3)}), 2), 1);
    // The count is 2, so none of the refused additions above left a record behind.
    EXPECT_EQ(f.GetRecordCount(), 2);
    EXPECT_TRUE(f.IsChanged());
}

// ReplaceRecord picks the record by type and overwrites it only if the length matches too;
// otherwise the image stays as it was, byte for byte.
TEST(StructFileRecords, ReplaceRecordNeedsTheSameTypeAndLength) {
    CStructFile f;
    f.AddRecords(Cat({Record(1, 4, 0x11), Record(2, 4, 0x22)}), 2);
    const std::vector<std::uint8_t> before(f.GetImage().begin(), f.GetImage().end());
    EXPECT_EQ(f.ReplaceRecord(Record(2, 5, 0x33)), 0);
    EXPECT_EQ(f.ReplaceRecord(Record(3, 4, 0x33)), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), f.GetImage().begin(), f.GetImage().end()));
    EXPECT_EQ(f.ReplaceRecord(Record(2, 4, 0x33)), 1);
    EXPECT_EQ(f.FindRecord(2)->Data()[0], 0x33);
    EXPECT_EQ(f.FindRecord(1)->Data()[0], 0x11);
}

TEST(StructFileItems, BlobNameAndRecordsKeepTheirOrder) {
    CStructFile f;
    ASSERT_EQ(f.SetName("trace"), 1);
    ASSERT_EQ(f.AddRecords(Record(5, 3), 1), 1);
    // The blob is set last but stored first: the image order is blob, name, records, whatever the
    // order of the calls.
    ASSERT_EQ(f.SetBlob(Bytes{1, 2, 3}), 1);  // goes ahead of the name
    EXPECT_EQ(f.GetName(), "trace");
    EXPECT_THAT(f.GetBlob(), ::testing::ElementsAre(1, 2, 3));
    EXPECT_THAT(Types(f), ::testing::ElementsAre(5));
    const auto image = f.GetImage();
    EXPECT_LT(U32(Bytes(image.begin(), image.end()), 5), U32(Bytes(image.begin(), image.end()), 9));

    // The longer name pushes the record section back, so its stored offset has to change with it;
    // the walk below would fail otherwise.
    ASSERT_EQ(f.SetName("a much longer name"), 1);  // moves the record section
    ASSERT_EQ(f.AddRecords(Record(6, 1), 1), 1);   // rebuild carries both items
    EXPECT_EQ(f.GetName(), "a much longer name");
    EXPECT_THAT(f.GetBlob(), ::testing::ElementsAre(1, 2, 3));
    EXPECT_THAT(Types(f), ::testing::ElementsAre(5, 6));
    const Bytes img(f.GetImage().begin(), f.GetImage().end());
    // L leaves out its own four bytes, hence the + 4.
    EXPECT_EQ(U32(img, 0) + 4, img.size());
    EXPECT_LT(U32(img, 5), U32(img, 9));
    EXPECT_LT(U32(img, 9), U32(img, 13));
}

// Damages one field at a time in a valid image and checks that lookups and walks still end, and
// that later changes bring L back in line with the size.
TEST(StructFileItems, MalformedImagesAreWalkedWithinTheirBytes) {
    CStructFile good;
    good.SetName("n");
    good.AddRecords(Cat({Record(1, 4), Record(2, 4)}), 2);
    const Bytes base(good.GetImage().begin(), good.GetImage().end());
    // Offsets are counted from the end of L, so 4 is added. The section starts with a 16-bit
    // record count, and the first record's length follows at section + 2.
    const std::size_t section = 4 + U32(base, 13);

    struct Corruption {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        int width;
    };
    // Width is the size of the damaged field in bytes. The offset 0xFFFFFFF0 lies so close to the
    // 32-bit limit that adding 16 wraps to 0, and an offset of 1 points at byte 5, inside the
    // image header.
    const Corruption cases[] = {
        {"record count too high", section, 60000, 2},
        {"record length below its head", section + 2, 2, 2},
        {"record length zero", section + 2, 0, 2},
        {"record past the image", section + 2, 4000, 2},
        {"section offset past L", 13, 0xFFFFFFF0u, 4},
        {"section offset inside the header", 13, 1, 4},
        {"name length past the image", 4 + U32(base, 9), 0xFFFF, 2},
        {"name offset past L", 9, 0x7FFFFFFF, 4},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = base;
        if (c.width == 2) platform::PutU16(image, c.at, static_cast<std::uint16_t>(c.value));
        else platform::PutU32(image, c.at, c.value);
        CStructFile f(image);
        f.GetName();
        f.FindRecord(99);
        // The image holds two records, so a damaged count or length may shorten the walk but must
        // not produce more.
        EXPECT_LE(Types(f).size(), 2u);
        // Changes still work and leave a consistent image.
        EXPECT_EQ(f.SetBlob(Bytes{7}), 1);
        // The result is not checked, since only the consistency of the image afterwards matters
        // here.
        f.AddRecords(Record(3, 1), 1);
        const Bytes img(f.GetImage().begin(), f.GetImage().end());
        EXPECT_EQ(U32(img, 0) + 4, img.size());
        EXPECT_THAT(f.GetBlob(), ::testing::ElementsAre(7));
    }
}

TEST(StructFileWrite, RefusedAndFailedWrites) {
    testing::TempDir dir;
    CStructFile f;
    f.AddRecords(Record(1, 100), 1);

    // A read-only target fails before anything is written.
    const std::string readOnly = dir / "ro.vtm";
    testing::WriteBytes(readOnly, Bytes{1, 2, 3});
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(f.Write(readOnly), 0);
    EXPECT_EQ(testing::ReadBytes(readOnly), (Bytes{1, 2, 3}));

    EXPECT_EQ(f.Write(dir / "missing/x.vtm"), 0);
    EXPECT_EQ(f.Write(dir / "ro.vtm/x.vtm"), 0);  // a file where a folder belongs

    {
        // The file would take 42 + 17 + 2 + 104 = 165 bytes, so a limit of 100 stops the write
        // partway. The braces lift the limit again before the next step.
        testing::FileSizeLimit limit(100);
        EXPECT_EQ(f.Write(dir / "torn.vtm"), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "torn.vtm"));
    // A full disk while saving over an earlier upload leaves that one whole.
    const std::string earlier = dir / "earlier.vtm";
    testing::WriteBytes(earlier, Bytes{4, 5, 6});
    {
        testing::FileSizeLimit limit(100);
        EXPECT_EQ(f.Write(earlier), 0);
    }
    EXPECT_EQ(testing::ReadBytes(earlier), (Bytes{4, 5, 6}));
    // Only ro.vtm and earlier.vtm: no temporary file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // Failed writes leave the changed flag set, so the data still counts as unsaved; the
    // successful write below clears it.
    EXPECT_TRUE(f.IsChanged());
    EXPECT_EQ(f.Write(dir / "ok.vtm"), 1);
    EXPECT_FALSE(f.IsChanged());
}

TEST(Vtm5Chunks, IdentityRulesAndBadChunks) {
    testing::RecordingNotifier notes;
    CVtm5 vtm(&notes);
    vtm.SetStrings("a", "b", "c", "d");
    // Code 1 announces further chunks and code 0 marks the last one. The first identity record
    // sets the transfer number, here 4, that later chunks must carry.
    EXPECT_EQ(vtm.AddChunk(Cat({IdentityRecord(4, 1, 1), Record(1, 5)})), 1);
    EXPECT_EQ(vtm.GetState(), CVtm5::kMoreExpected);
    // Out of sequence: beep, the records stay, the state does not change.
    EXPECT_EQ(vtm.AddChunk(Cat({IdentityRecord(4, 3, 0), Record(2, 5)})), 1);
    EXPECT_EQ(notes.beeps.size(), 1u);
    EXPECT_EQ(vtm.GetState(), CVtm5::kMoreExpected);
    EXPECT_EQ(vtm.AddChunk(Cat({IdentityRecord(5, 2, 0)})), 1);  // another transfer
    EXPECT_EQ(notes.beeps.size(), 2u);
    // Sequence 2 is the expected one, so the beep is for the code alone, and the chunk still
    // counts: sequence 3 is accepted next.
    EXPECT_EQ(vtm.AddChunk(Cat({IdentityRecord(4, 2, 9)})), 1);  // unknown code
    EXPECT_EQ(notes.beeps.size(), 3u);
    EXPECT_EQ(vtm.GetState(), CVtm5::kMoreExpected);
    EXPECT_EQ(vtm.AddChunk(Cat({IdentityRecord(4, 3, 0)})), 1);
    EXPECT_EQ(vtm.GetState(), CVtm5::kComplete);
    // Identity records steer the state but are not stored. Record 65 comes first because
    // SetStrings ran before the first chunk.
    EXPECT_THAT(Types(vtm), ::testing::ElementsAre(65, 1, 2));

    // Second SetStrings replaces record 65.
    vtm.SetStrings("w", "x", "y", "z");
    EXPECT_EQ(vtm.GetRecordCount(), 3);

    CVtm5 bad(&notes);
    EXPECT_EQ(bad.AddChunk({}), 0);
    EXPECT_EQ(bad.GetState(), CVtm5::kComplete);
    // The state is kComplete after the refused empty chunk, so Reset puts it at kReset, which the
    // refusals below must leave unchanged.
    bad.Reset();
    EXPECT_EQ(bad.AddChunk(Bytes{3, 0, 1, 0}), 0);               // length below the head
    // A valid record ahead of the bad one does not save the chunk; it is refused as a whole.
    EXPECT_EQ(bad.AddChunk(Cat({Record(1, 2), {50, 0, 1}})), 0);  // record past the chunk
    EXPECT_EQ(bad.AddChunk(Cat({Record(1, 2), {9}})), 0);         // a stray byte
    EXPECT_EQ(bad.AddChunk(Bytes{6, 0, 15, 0, 15, 1}), 0);        // identity too short
    EXPECT_EQ(bad.GetState(), CVtm5::kReset);
    // The bytes after a zero length are not looked at, so the stray 0xFF does no harm here.
    EXPECT_EQ(bad.AddChunk(Cat({Record(1, 2), {0, 0, 0xFF}})), 1);  // a zero length ends the walk
}

TEST(Vtm5Chunks, RecordsOverTheCapAreDroppedLaterOnesFit) {
    CVtm5 vtm;
    vtm.SetStrings("a", "b", "c", "d");  // 261 bytes
    // With its head this record leaves 10 bytes under the cap beside the 261 of record 65. Record
    // 50 needs 24 and is dropped; record 13 needs 6 and still fits, so one dropped record does not
    // end the chunk or make AddChunk fail.
    const Bytes big = Record(49, CStructFile::kMaxRecordSection - 261 - 4 - 10);
    ASSERT_EQ(vtm.AddChunk(Cat({big, Record(50, 20), Record(13, 2)})), 1);
    EXPECT_THAT(Types(vtm), ::testing::ElementsAre(65, 49, 13));
}

}  // namespace
}  // namespace devlink
