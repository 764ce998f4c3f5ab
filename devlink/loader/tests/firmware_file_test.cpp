// The firmware files: .BI2 containers and raw images made by
// make_firmware_files.py, read and written through the loader's events.
#include <fstream>
#include <functional>
#include <iterator>

#include "devlink/loader/crc16.h"
#include "devlink/loader/tests/firmware_file_fixture.h"

namespace {

using namespace loader_test;

constexpr char kNotContainer[] = "is not correct '*.BI2' file";

// The stream iterator takes the bytes as they are, blanks included. A file that cannot be opened
// gives an empty result.
Bytes Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(Crc16, IsTheCcittFalseVariant) {
    const char digits[] = "123456789";
    // 0x29B1 is the variant's well-known check value for these nine digits; the length 9 leaves
    // out the terminating zero. The last argument is XORed into the result: with 0xFFFF it becomes
    // 0xD64E.
    EXPECT_EQ(CalcCrc16(reinterpret_cast<const std::uint8_t*>(digits), 9, kCrc16Start, 0), 0x29B1);
    EXPECT_EQ(CalcCrc16(reinterpret_cast<const std::uint8_t*>(digits), 9, kCrc16Start, 0xFFFF), 0x29B1 ^ 0xFFFF);
}

using Container = FirmwareFileTest;

TEST_F(Container, AGoodFileGivesItsPartsAndTheirBytes) {
    CKZBi2File file;
    ASSERT_EQ(file.OpenRead(FirmwareFile("good.BI2").c_str(), &job.State()), 1);
    EXPECT_FALSE(file.IsRawImage());
    ASSERT_EQ(file.Parts().size(), 2u);
    EXPECT_EQ(file.Parts()[1].descriptor.IdText(), "DravikIdStr:-v:2.0.1");

    std::uint32_t length = 0;
    ASSERT_EQ(file.SelectPart(Part(7), &job.State(), &length), 1);
    EXPECT_EQ(length, 5000u);
    Bytes block(5000 + 300);  // runs past the end of the file: zeros
    EXPECT_EQ(Read(file, block), 0);
    Bytes expected = PartData(7, 5000);
    expected.resize(block.size(), 0);
    EXPECT_EQ(block, expected);
    EXPECT_NE(owner.LogText(kLogFile).find("| 07 | 02.00.0001 |"), std::string::npos);

    // Part 6 is chosen after a read that ran past the end of the file: selecting sets the reading
    // position anew, so the read does not carry on from part 7.
    ASSERT_EQ(file.SelectPart(Part(6), &job.State(), &length), 1);
    Bytes first(3000);
    Read(file, first);
    EXPECT_EQ(first, PartData(6, 3000));
    EXPECT_EQ(file.SelectPart(Part(9), &job.State(), &length), 0);
}

TEST_F(Container, HeaderFaultsAreRefused) {
    for (const char* name : {"bad_vendor.BI2", "bad_size.BI2", "bad_format.BI2", "crc_off.BI2", "crc_high.BI2",
                             "short.BI2", "seventeen_parts.BI2"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, or a line left by the file before would satisfy the search below.
        owner.logs.clear();
        CKZBi2File file;
        EXPECT_EQ(file.OpenRead(FirmwareFile(name).c_str(), &job.State()), 0);
        EXPECT_EQ(file.GetMode(), CKZBinFile::kClosed);
        EXPECT_EQ(file.OpenReadRefusal(), DownloadRefusal::BadContainer);
        EXPECT_NE(owner.LogText(kLogFile).find(kNotContainer), std::string::npos);
    }
}

TEST_F(Container, ThePartTableDecidesWhatCanBeSelected) {
    struct Case {
        const char* file;
        std::uint8_t id;
        int selected;
        std::uint32_t length;
    };
    const Case cases[] = {
        {"zero_parts.BI2", 6, 0, 0},      // opens, but has nothing to select
        {"duplicate_ids.BI2", 6, 1, 100}, // the first of two
        {"past_end.BI2", 6, 0, 0},        // one byte beyond the file
        {"empty_part.BI2", 6, 0, 0},
        {"empty_part.BI2", 7, 1, 10},
        {"long_text.BI2", 6, 1, 64},      // its id text has no end within the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " part " + std::to_string(c.id));
        CKZBi2File file;
        // Faults in the part table do not stop the file from opening, unlike faults in the header;
        // they show when a part is selected. A bad entry is refused alone: in empty_part.BI2 part
        // 7 can still be chosen.
        ASSERT_EQ(file.OpenRead(FirmwareFile(c.file).c_str(), &job.State()), 1);
        std::uint32_t length = 0;
        EXPECT_EQ(file.SelectPart(Part(c.id), &job.State(), &length), c.selected);
        // A refused selection leaves the length at the 0 it had before.
        EXPECT_EQ(length, c.length);
    }
    EXPECT_NE(owner.LogText(kLogFile).find("| 06 | 03.04.0005 |"), std::string::npos);
}

TEST_F(Container, TheVendorTextOrTheExtensionMakesAContainerWhateverElseTheNameSays) {
    // A damaged container under the name the Firmware program downloads.
    std::filesystem::copy_file(FirmwareFile("crc_off.BI2"), Temp("firmware.bin"));
    // good_named.BIN counts as a container by the vendor text inside it, in spite of its
    // extension. firmware.bin carries the text too, so its damage leads to a refusal and not to
    // treatment as a raw image. image.BIN has neither sign and is raw.
    struct Case {
        std::string path;
        int opened;
        bool raw;
    } cases[] = {
        {FirmwareFile("lower.bi2"), 1, false},
        {FirmwareFile("good_named.BIN"), 1, false},  // the bytes of good.BI2
        {Temp("firmware.bin"), 0, false},            // refused, never sent raw
        {FirmwareFile("image.BIN"), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        owner.logs.clear();
        CKZBi2File file;
        ASSERT_EQ(file.OpenRead(c.path.c_str(), &job.State()), c.opened);
        if (c.opened == 0) {
            EXPECT_EQ(file.OpenReadRefusal(), DownloadRefusal::BadContainer);
            EXPECT_NE(owner.LogText(kLogFile).find(kNotContainer), std::string::npos);
            continue;
        }
        EXPECT_EQ(file.IsRawImage(), c.raw);
        EXPECT_EQ(file.Parts().size(), c.raw ? 0u : 2u);
    }

    CKZBi2File raw;
    ASSERT_EQ(raw.OpenRead(FirmwareFile("image.BIN").c_str(), &job.State()), 1);
    // A raw image has no parts, so a choice succeeds without touching the length; 77 is a marker
    // that would show a write.
    std::uint32_t length = 77;
    EXPECT_EQ(raw.SelectPart(Part(6), &job.State(), &length), 1);
    EXPECT_EQ(length, 77u);  // the job takes the file's size
}

TEST_F(Container, AFileThatChangesWhileItIsReadFailsTheNextRead) {
    const std::string path = Temp("firmware.bin");
    // Opening for input and output keeps the present bytes, where output alone would empty the
    // file. So three bytes at 4200 leave the size at 5000, and four at 5000 make it 5004.
    const auto writeAt = [](const std::string& p, std::streamoff at, const std::string& bytes) {
        std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(at);
        f << bytes;
    };
    // Each change comes between two reads of 4096 bytes. The second covers the last 904 of the
    // 5000 bytes and pads the rest, so without a check a file cut to 4500 would pass as an image
    // with zeros in place of its last 500 bytes.
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"truncated", [&] { std::filesystem::resize_file(path, 4500); }},
        {"grown", [&] { writeAt(path, 5000, "more"); }},
        {"rewritten in place at its size", [&] { writeAt(path, 4200, "new"); }},
        {"replaced under its name",
         [&] {
             // The new file has the same bytes and size, so comparing those would not show the
             // change; the rename then puts it in the old one's place in one step.
             std::filesystem::copy_file(FirmwareFile("image.BIN"), Temp("new.bin"));
             std::filesystem::rename(Temp("new.bin"), path);
         }},
        {"removed", [&] { std::filesystem::remove(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.logs.clear();
        // copy_file fails when its target exists, so the file of the case before goes first.
        // Removing a path that is not there is no error.
        std::filesystem::remove(path);
        std::filesystem::copy_file(FirmwareFile("image.BIN"), path);
        // An old time of last change, so that a write is seen whatever the clock's grain.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type{});
        CKZBi2File file;
        ASSERT_EQ(file.OpenRead(path.c_str(), &job.State()), 1);
        Bytes block(4096);
        ASSERT_EQ(Read(file, block), 0);
        c.change();
        EXPECT_EQ(Read(file, block), kFailure);
        EXPECT_NE(owner.LogText(kLogFile).find("<!>The file '" + path + "'"), std::string::npos);
    }
}

TEST_F(Container, ARawImageIsPaddedWithZerosAtItsEnd) {
    CKZBi2File file;
    ASSERT_EQ(file.OpenRead(FirmwareFile("image.BIN").c_str(), &job.State()), 1);
    Bytes block(4096), second(4096);
    EXPECT_EQ(Read(file, block), 0);
    EXPECT_EQ(Read(file, second), 0);
    Bytes expected = PartData(1, 5000);
    // 5000 - 4096 = 904 image bytes fill the start of the second block; the other 3192 are
    // padding.
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 904, expected.begin() + 4096));
    EXPECT_TRUE(std::all_of(second.begin() + 904, second.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(file.OnEvent(kEventWriteFile, 4, block.data()), kFailure);  // not open for writing
    EXPECT_EQ(file.OnEvent(99, 0, nullptr), kFailure);
    EXPECT_NE(owner.LogText(kLogFile).find("<!>BAD EVENT[ 99 ]"), std::string::npos);
    EXPECT_EQ(file.Close(1), 1);
    // The second Close finds nothing open and gives 0, and a read after it fails.
    EXPECT_EQ(file.Close(1), 0);
    EXPECT_EQ(Read(file, block), kFailure);
}

TEST_F(Container, AContainerIsNeverWritten) {
    const std::string existing = Temp("kept.BI2");
    Write(existing, "old");
    CKZBi2File file;
    // The refusal leaves the path untouched: the old bytes stay, and for the other name no file
    // appears.
    EXPECT_EQ(file.OpenWrite(existing.c_str(), &job.State()), 0);
    EXPECT_EQ(file.OpenWrite(Temp("other.bi2").c_str(), &job.State()), 0);
    EXPECT_EQ(Content(existing), Bytes({'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(Temp("other.bi2")));
}

TEST_F(Container, TheCloseEventKeepsOrDropsAWrittenImage) {
    const std::string dropped = Temp("dropped.BIN"), kept = Temp("kept.BIN");
    Write(dropped, "old");
    Bytes data{1, 2, 3, 4};
    std::int32_t keep = 0;
    {
        CKZBi2File file;
        ASSERT_EQ(file.OpenWrite(dropped.c_str(), &job.State()), 1);
        EXPECT_EQ(file.OnEvent(kEventWriteFile, 4, data.data()), 0);
        EXPECT_EQ(file.Size(), 4);
        // A full 4-byte value of 0 drops the image. The event itself still gives 0, as it does
        // when the file is kept.
        EXPECT_EQ(file.OnEvent(kEventCloseFile, sizeof keep, &keep), 0);
    }
    EXPECT_EQ(Content(dropped), Bytes({'o', 'l', 'd'}));  // the earlier file stays as it was

    CKZBi2File file;
    ASSERT_EQ(file.OpenWrite(kept.c_str(), &job.State()), 1);
    file.OnEvent(kEventWriteFile, 4, data.data());
    // keep is still 0, but with a length of 2 it does not count as a keep value, and without one
    // the written data stays.
    EXPECT_EQ(file.OnEvent(kEventCloseFile, 2, &keep), 0);  // no 4-byte keep value: kept
    EXPECT_EQ(Content(kept), data);
    EXPECT_NE(owner.LogText(kLogFile).find("Close created bin file"), std::string::npos);
    EXPECT_NE(owner.LogText(kLogFile).find("delete created bin file"), std::string::npos);
}

TEST_F(Container, AnUnfinishedUploadLeavesNoFile) {
    const std::string path = Temp("lost.BIN");
    {
        CKZBinFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str(), &job.State()), 1);
        Bytes data{1, 2};
        file.OnEvent(kEventWriteFile, 2, data.data());
    }
    // The object was destroyed with neither a close event nor a Close call, which drops the image
    // just as a keep value of 0 does.
    EXPECT_FALSE(std::filesystem::exists(path));
    CKZBinFile file;
    EXPECT_EQ(file.OpenWrite(Temp("missing/x.BIN").c_str(), &job.State()), 0);
}

TEST_F(Container, StatusLinesSayWhyAFileCannotBeRead) {
    CKZBi2File file;
    EXPECT_EQ(file.OpenRead(Temp("missing.BIN").c_str(), &job.State()), 0);
    const std::string log = owner.LogText(kLogFile);
    EXPECT_NE(log.find("\t<!>Filename or path not found<"), std::string::npos);
    EXPECT_NE(log.find("<!> _f_a_i_l_e_d_"), std::string::npos);
    owner.logs.clear();
    ASSERT_EQ(file.OpenRead(FirmwareFile("image.BIN").c_str(), &job.State()), 1);
    EXPECT_NE(owner.LogText(kLogFile).find("\tsize ...... 5000 Bytes\n\tcreated ... "), std::string::npos);
    // An open object refuses a second OpenRead, even for the same file. The failed attempt at the
    // top left it closed, so the one after that could succeed.
    EXPECT_EQ(file.OpenRead(FirmwareFile("image.BIN").c_str(), &job.State()), 0);  // already open
}

}  // namespace
