// The replay converter inside one library: its reset by the session exports
// and the SpeechCall test entry.
#include <gtest/gtest.h>

#include "devlink/tests/library_fixture.h"
#include "devlink/tests/protocol_files.h"

namespace devlink {
namespace {

using testing::LibraryTest;

class ConverterTest : public LibraryTest {
protected:
    std::string CompleteFile(const std::string& path) {
        std::vector<testing::Block> blocks;
        for (const auto& stored : emulator::CompleteStoredBlocks()) blocks.push_back(stored.bytes);
        testing::WriteBytes(path, testing::StructureFile(blocks));
        return path;
    }
    std::string File() {
        std::filesystem::create_directories(home.Folder());
        return CompleteFile(home.Folder() + "complete.vtm");
    }
};

TEST_F(ConverterTest, TestThreadAndEndTestThreadResetTheConverter) {
    for (const bool end : {false, true}) {
        ASSERT_EQ(library.convert.ConvertVtm2Lnt(File().c_str()), 1);
        EXPECT_GT(library.converter.RecordCount(), 0);
        EXPECT_NE(library.converter.Kind().value, kNoServiceKind);
        if (end) api.EndTestThread();
        else api.TestThread(sink.Sink());
        EXPECT_EQ(library.converter.RecordCount(), 0);
        EXPECT_EQ(library.converter.Kind().value, kNoServiceKind);
        EXPECT_EQ(api.Conversions().Count(), 0u);
        if (end) {
            EXPECT_EQ(library.convert.DoConvertVtm2Lnt(CONVERT_NEXT), 0) << "the session's end ends job 20";
            while (!QueueEmpty()) Read();
        } else {
            // A new session forgets the records; the job itself ends with its next answer.
            EXPECT_EQ(library.convert.DoConvertVtm2Lnt(CONVERT_NEXT), 0);
            EXPECT_EQ(Read().ErrorCodeA(), CONVERSION_COMPLETE);
        }
        EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    }
}

TEST_F(ConverterTest, SpeechCallReplaysItsFixedFileInTheScratchFolder) {
    std::filesystem::create_directories(home.Folder());
    CompleteFile(home.Folder() + kSpeechCallFile);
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
    EXPECT_EQ(library.convert.SpeechCall(), 0) << "then it asks for the next record of no conversion";
    EXPECT_EQ(Read().ErrorCodeA(), CONVERSION_NOT_RUNNING);
}

}  // namespace
}  // namespace devlink
