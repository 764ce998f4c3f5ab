// The replay converter inside one library: its reset by the session exports,
// the SpeechCall test entry and the old build's fixed-size files.
#include <gtest/gtest.h>

#include "devlink/files/header_block.h"
#include "devlink/tests/library_fixture.h"
#include "devlink/tests/protocol_files.h"

namespace devlink {
namespace {

using testing::LibraryTest;

// Works on the library object directly, so a test can look at the converter's state between calls
// as well as at the records it gives.
class ConverterTest : public LibraryTest {
protected:
    std::string CompleteFile(const std::string& path) {
        std::vector<testing::Block> blocks;
        for (const auto& stored : emulator::CompleteStoredBlocks()) blocks.push_back(stored.bytes);
        testing::WriteBytes(path, testing::StructureFile(blocks));
        return path;
    }
    std::string File() {
        // create_directories accepts a folder that exists already, so File() can be called once in
        // each round of a loop.
        std::filesystem::create_directories(home.Folder());
        return CompleteFile(home.Folder() + "complete.vtm");
    }
};

TEST_F(ConverterTest, TestThreadAndEndTestThreadResetTheConverter) {
    // The first round resets through TestThread and the second through EndTestThread. Each round
    // must finish its job, or the next conversion could not start.
    for (const bool end : {false, true}) {
        ASSERT_EQ(library.convert.ConvertVtm2Lnt(File().c_str()), 1);
        // These two checks show that there is something to reset; without them the zeros below
        // would prove nothing.
        EXPECT_GT(library.converter.RecordCount(), 0);
        EXPECT_NE(library.converter.Kind().value, kNoServiceKind);
        if (end) api.EndTestThread();
        else api.TestThread(sink.Sink());
        EXPECT_EQ(library.converter.RecordCount(), 0);
        EXPECT_EQ(library.converter.Kind().value, kNoServiceKind);
        EXPECT_EQ(api.Conversions().Count(), 0u);
        if (end) {
            // The job is gone already, so the request is refused, and the records left in the
            // queue are read away.
            EXPECT_EQ(library.convert.DoConvertVtm2Lnt(CONVERT_NEXT), 0) << "the session's end ends job 20";
            while (!QueueEmpty()) Read();
        } else {
            // A new session forgets the records; the job itself ends with its next answer.
            EXPECT_EQ(library.convert.DoConvertVtm2Lnt(CONVERT_NEXT), 0);
            // The job outlived the new session but has no records left, so its next request gives
            // the end record and frees the job slot.
            EXPECT_EQ(Read().ErrorCodeA(), CONVERSION_COMPLETE);
        }
        EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    }
}

TEST_F(ConverterTest, SpeechCallReplaysItsFixedFileInTheScratchFolder) {
    std::filesystem::create_directories(home.Folder());
    CompleteFile(home.Folder() + kSpeechCallFile);
    // The first call starts the conversion and gives the start record; the date, as the first real
    // record, comes with the second call.
    ASSERT_EQ(library.convert.SpeechCall(), 1);
    EXPECT_EQ(Read().PassA(), PASS_OK);
    EXPECT_EQ(library.convert.SpeechCall(), 1) << "later calls take the next record";
    const auto first = Read();
    EXPECT_EQ(first.Text(0), "01-12-26");
    EXPECT_EQ(std::string(first.path.data()), "Date");
}

TEST_F(ConverterTest, SpeechCallWithoutItsFileFailsToStart) {
    EXPECT_EQ(library.convert.SpeechCall(), 0);
    const auto r = Read();
    EXPECT_EQ(r.PassA(), PASS_CONVERSION_STATE);
    EXPECT_EQ(r.ErrorCodeA(), LocationCode(LocationModule::ConverterLoading, kSubCodeConverterLoading, 1));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    // The failed start still counts as the first call, so this one does not try to load the file
    // again.
    EXPECT_EQ(library.convert.SpeechCall(), 0) << "then it asks for the next record of no conversion";
    EXPECT_EQ(Read().ErrorCodeA(), CONVERSION_NOT_RUNNING);
}

// Same fixture, with the library set up as the old build.
class OldBuildConverterTest : public LibraryTest {
protected:
    OldBuildConverterTest() : LibraryTest(std::nullopt, kOldBuild) {}
};

// The old build's measurement file: zero header blocks, then two 1,024-byte
// buffers; the complete stored test's first-chunk blocks follow version 4 in
// buffer 1, its further-chunk blocks fill buffer 2 or, with `oneBuffer`, follow
// in buffer 1 and the file ends there.
std::vector<std::uint8_t> FixedBlockFile(bool oneBuffer) {
    // The version takes four bytes, low byte first, and stands in the first buffer only; the
    // second starts directly with a block.
    std::vector<std::uint8_t> first{4, 0, 0, 0};
    std::vector<std::uint8_t> second;
    for (const auto& stored : emulator::CompleteStoredBlocks()) {
        // The condition groups as (oneBuffer || chunk == 0), and the reference makes the insert
        // below append to the buffer chosen.
        auto& buffer = oneBuffer || stored.chunk == 0 ? first : second;
        buffer.insert(buffer.end(), stored.bytes.begin(), stored.bytes.end());
    }
    std::vector<std::uint8_t> file(kFileHeaderSize, 0);
    // Zeros fill the buffer up to its fixed size, so the second one begins at the same offset
    // however long the blocks are.
    first.resize(kOldMeasureBlockSize, 0);
    file.insert(file.end(), first.begin(), first.end());
    if (oneBuffer) return file;
    second.resize(kOldMeasureBlockSize, 0);
    file.insert(file.end(), second.begin(), second.end());
    return file;
}

TEST_F(OldBuildConverterTest, ReadsTheKeptBlocksWhateverTheProtocolsState) {
    // Both layouts hold the same blocks, so one count serves for both rounds.
    constexpr const char* kCompleteRecordCount = "58";  // as the new build makes of the same blocks
    std::filesystem::create_directories(home.Folder());
    for (const bool oneBuffer : {false, true}) {
        SCOPED_TRACE(oneBuffer ? "only the first block (state 1)" : "both blocks (state 3)");
        const std::string path = home.Folder() + "old.vtm";
        const auto file = FixedBlockFile(oneBuffer);
        // Checks the helper before the converter: the file with one buffer must be exactly one
        // block shorter than the full size.
        ASSERT_EQ(file.size(), oneBuffer ? kOldMeasureFileSize - kOldMeasureBlockSize : kOldMeasureFileSize);
        testing::WriteBytes(path, file);

        ASSERT_EQ(library.convert.ConvertVtm2Lnt(path.c_str()), 1);
        EXPECT_EQ(Read().Text(0), kCompleteRecordCount);
        ASSERT_EQ(library.convert.DoConvertVtm2Lnt(CONVERT_NEXT), 1);
        const auto date = Read();
        EXPECT_EQ(std::string(date.path.data()), "Date");
        EXPECT_EQ(date.Text(0), "01-12-26");
        // Ends the conversion after two records, so that the next round's start is not refused as
        // a second one.
        EXPECT_EQ(library.convert.DoConvertVtm2Lnt(CONVERT_DISCARD), 1);
    }
}

}  // namespace
}  // namespace devlink
