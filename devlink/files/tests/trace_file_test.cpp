/*
 * Checks the trace file class through the bytes it leaves on disk. Most tests open a file in a
 * scratch folder, append records, close it, and then either compare the bytes with a golden file
 * or have ParseTrace check the layout. The failure tests cap the file size so that a write stops
 * part-way, and then look at what stayed behind. Header fields are also read while the file is
 * open, because the header on disk lags behind the one in memory.
 */
#include "devlink/files/trace_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devlink/files/tests/test_support.h"
#include "devlink/files/tests/trace_test_records.h"

namespace devlink {
namespace {

using testing::Bytes;
using testing::ParseTrace;
using testing::Signal;
using testing::U32;

constexpr int kPort = 3;
const DeviceIdValue kDevice = MakeDeviceId(kPort);

// Built from kDevice, which must stay above it: objects in one source file are initialized in
// order of definition.
const CTraceFile::HeadData kRow = CTraceFile::MakeTesterHeadRow(kDevice, kPort);

TEST(TraceFileGolden, EmptyFileClosedAtOnce) {
    testing::TempDir dir;
    CTraceFile trace;
    ASSERT_EQ(trace.Open(dir / "t.qdv", {&kRow, 1}), 1);
    EXPECT_EQ(trace.IsOpen(), 1);
    ASSERT_EQ(trace.Close(), 1);
    EXPECT_EQ(trace.IsOpen(), 0);
    EXPECT_EQ(testing::ReadBytes(dir / "t.qdv"), testing::Golden("trace_empty.qdv"));
    EXPECT_EQ(trace.Close(), 1);  // closing a closed file does nothing
}

TEST(TraceFileGolden, HundredAndTwentyRecords) {
    testing::TempDir dir;
    const auto signals = testing::SplitSignals(testing::Golden("trace_120_received.bin"));
    ASSERT_EQ(signals.size(), 120u);
    CTraceFile trace;
    ASSERT_EQ(trace.Open(dir / "t.qdv", {&kRow, 1}), 1);
    for (const Signal& s : signals) ASSERT_EQ(trace.AppendRecord(s.record()), 1);
    ASSERT_EQ(trace.Close(), 1);
    const Bytes file = testing::ReadBytes(dir / "t.qdv");
    EXPECT_EQ(file, testing::Golden("trace_120.qdv"));

    const auto view = ParseTrace(file);
    ASSERT_EQ(view.error, "");
    // The records are numbered 0 to 119 and marked every 50, but record 0 gets no entry, which
    // leaves 50 and 100.
    ASSERT_EQ(view.index.size(), 2u);
    EXPECT_EQ(view.index[0].second, 50u);
    EXPECT_EQ(view.index[1].second, 100u);
    // The caller's records are left as they were.
    for (const Signal& s : signals) EXPECT_EQ(s.record().reserved, 0u);
}

TEST(TraceFileMoments, HeaderOnDiskAtOpenFirstRecordAndClose) {
    testing::TempDir dir;
    const std::string name = dir / "t.qdv";
    constexpr std::size_t kHeadEnd = CTraceFile::kHeaderSize + CTraceFile::kHeadRowSize;
    CTraceFile trace;
    ASSERT_EQ(trace.Open(name, {&kRow, 1}), 1);

    Bytes file = testing::ReadBytes(name);
    ASSERT_EQ(file.size(), kHeadEnd);
    EXPECT_EQ(U32(file, 50), 0u);  // no index
    EXPECT_EQ(U32(file, 58), 0u);  // no first record
    EXPECT_EQ(U32(file, 66), 0u);
    EXPECT_EQ(testing::U16(file, 70), 0);  // written before the rows were counted
    EXPECT_EQ(file[kHeadEnd - 1], 3);
    // Offset 78 is the 72-byte header, the row's 2-byte size and the 4-byte device id. Reading it
    // as a C string relies on the zero bytes after the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[78])), "COM 3");

    const Signal first(kDevice, 0x60, {1, 2, 3});
    ASSERT_EQ(trace.AppendRecord(first.record()), 1);
    file = testing::ReadBytes(name);
    // 20 head bytes and 3 data bytes.
    ASSERT_EQ(file.size(), kHeadEnd + 23);
    // The first append rewrites the header before it writes the record, which also brings the head
    // row count to disk.
    EXPECT_EQ(U32(file, 58), kHeadEnd);  // first record position
    EXPECT_EQ(U32(file, 66), 0u);        // the count lags until Close
    EXPECT_EQ(testing::U16(file, 70), 1);
    EXPECT_EQ(U32(file, kHeadEnd + 4), 0u);

    const Signal empty(kDevice, 0x61, {});
    for (int i = 0; i < 9; ++i) ASSERT_EQ(trace.AppendRecord(empty.record()), 1);
    file = testing::ReadBytes(name);
    EXPECT_EQ(file.size(), kHeadEnd + 23 + 9 * 20);  // a record without data is its 20 head bytes
    EXPECT_EQ(U32(file, 66), 0u);

    ASSERT_EQ(trace.Close(), 1);
    file = testing::ReadBytes(name);
    const auto view = ParseTrace(file);
    ASSERT_EQ(view.error, "");
    EXPECT_EQ(view.records, 10u);
    EXPECT_EQ(view.indexPosition, kHeadEnd + 23 + 9 * 20);
    // Ten records do not reach the default interval of 50, so the index is a head without entries.
    EXPECT_TRUE(view.index.empty());
}

TEST(TraceFileHead, RowLimitsOfTheBuilds) {
    testing::TempDir dir;
    const std::vector<CTraceFile::HeadData> rows(65, kRow);
    struct Case {
        const Profile& profile;
        std::size_t rows;
        int result;
    };
    // Each limit is tried at its last accepted count and one above it. A file with no head rows is
    // valid too.
    const Case cases[] = {{kNewBuild, 64, 1}, {kNewBuild, 65, 0}, {kOldBuild, 32, 1}, {kOldBuild, 33, 0}, {kNewBuild, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        CTraceFile trace(c.profile);
        EXPECT_EQ(trace.Open(dir / "t.qdv", std::span(rows).first(c.rows)), c.result);
        EXPECT_EQ(trace.IsOpen(), c.result);
        if (c.result == 1) {
            trace.Close();
            const auto view = ParseTrace(testing::ReadBytes(dir / "t.qdv"));
            EXPECT_EQ(view.error, "");
            EXPECT_EQ(view.headRows, c.rows);
        }
    }
}

TEST(TraceFileFailures, OpenAndAppendRefusals) {
    testing::TempDir dir;
    CTraceFile trace;
    const Signal s(kDevice, 0x60, {1});
    EXPECT_EQ(trace.AppendRecord(s.record()), 0);
    EXPECT_EQ(trace.SaveAs(dir / "copy.qdv"), 0);
    // The folder "missing" does not exist, so the file cannot be created, and the object must stay
    // closed.
    EXPECT_EQ(trace.Open(dir / "missing/t.qdv", {&kRow, 1}), 0);
    EXPECT_EQ(trace.IsOpen(), 0);
    EXPECT_EQ(trace.AppendRecord(s.record()), 0);
}

TEST(TraceFileFailures, FailedRecordWriteLeavesNoTornRecord) {
    testing::TempDir dir;
    const std::string name = dir / "t.qdv";
    CTraceFile trace;
    ASSERT_EQ(trace.Open(name, {&kRow, 1}), 1);
    const Signal small(kDevice, 0x60, {1, 2});
    const Signal big(kDevice, 0x62, std::vector<std::uint8_t>(400, 0x77));
    ASSERT_EQ(trace.AppendRecord(small.record()), 1);
    // The header and row take 135 bytes and the small record 22, so this is 157. The limit below
    // is then 257, while the big record would end at 577.
    const std::uint64_t good = std::filesystem::file_size(name);
    {
        testing::FileSizeLimit limit(good + 100);  // the big record stops part-way
        EXPECT_EQ(trace.AppendRecord(big.record()), 0);
    }
    // The part that was written must be cut off again.
    EXPECT_EQ(std::filesystem::file_size(name), good);
    ASSERT_EQ(trace.AppendRecord(small.record()), 1);  // gets the number the failed one had
    ASSERT_EQ(trace.Close(), 1);
    const auto view = ParseTrace(testing::ReadBytes(name));
    // ParseTrace wants record numbers without gaps, so this also proves that the failed append
    // used up no number.
    ASSERT_EQ(view.error, "");
    EXPECT_EQ(view.records, 2u);
}

TEST(TraceFileFailures, FailedIndexWriteLeavesIndexPositionZero) {
    testing::TempDir dir;
    const std::string name = dir / "t.qdv";
    CTraceFile trace;
    ASSERT_EQ(trace.Open(name, {&kRow, 1}), 1);
    const Signal s(kDevice, 0x60, {1, 2});
    // Sixty records give one index entry, for record 50, so the index needs 6 + 12 = 18 bytes and
    // the limit leaves 10.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(trace.AppendRecord(s.record()), 1);
    const std::uint64_t records = std::filesystem::file_size(name);
    {
        testing::FileSizeLimit limit(records + 10);  // room for the index head, not its entry
        // Losing the index does not make Close fail, since the records and their count are still
        // stored.
        EXPECT_EQ(trace.Close(), 1);
    }
    const Bytes file = testing::ReadBytes(name);
    EXPECT_EQ(file.size(), records);
    // The fields are read directly because ParseTrace rejects a file whose index position is 0.
    EXPECT_EQ(U32(file, 50), 0u);
    EXPECT_EQ(U32(file, 66), 60u);
}

TEST(TraceFileParameters, IntervalsAndDefaults) {
    testing::TempDir dir;
    const Signal s(kDevice, 0x60, {9});
    struct Case {
        int flush, index;
        std::vector<std::uint32_t> marks;
    };
    // Each case appends records 0 to 24, so an interval of 7 marks 7, 14 and 21, and the default
    // of 50 marks nothing.
    const Case cases[] = {
        {0, 10, {10, 20}},
        {-1, -1, {}},
        {5, 0, {}},  // 0 counts as 50
        {1, 7, {7, 14, 21}},
    };
    for (const Case& c : cases) {
        CTraceFile trace;
        trace.SetParameters(-1, c.flush, c.index);
        ASSERT_EQ(trace.Open(dir / "t.qdv", {&kRow, 1}), 1);
        for (int i = 0; i < 25; ++i) trace.AppendRecord(s.record());
        trace.Close();
        const auto view = ParseTrace(testing::ReadBytes(dir / "t.qdv"));
        ASSERT_EQ(view.error, "");
        std::vector<std::uint32_t> marks;
        for (const auto& e : view.index) marks.push_back(e.second);
        EXPECT_EQ(marks, c.marks);
    }
}

TEST(TraceFileSaveAs, CopyIsCompleteAndTracingGoesOn) {
    testing::TempDir dir;
    const std::string name = dir / "t.qdv";
    const Signal s(kDevice, 0x60, {4, 5, 6});
    CTraceFile trace;
    ASSERT_EQ(trace.Open(name, {&kRow, 1}), 1);
    for (int i = 0; i < 55; ++i) trace.AppendRecord(s.record());

    // The old file is longer than the copy, which takes 135 + 55 * 23 + 18 = 1418 bytes. Any
    // leftover tail would fail ParseTrace's index size check.
    testing::WriteBytes(dir / "old.qdv", Bytes(5000, 1));  // replaced
    ASSERT_EQ(trace.SaveAs(dir / "old.qdv"), 1);
    const auto copy = ParseTrace(testing::ReadBytes(dir / "old.qdv"));
    ASSERT_EQ(copy.error, "");
    EXPECT_EQ(copy.records, 55u);
    EXPECT_EQ(copy.index.size(), 1u);

    // The refused copies must leave the trace open and its contents whole, which the appends and
    // the final parse confirm.
    EXPECT_EQ(trace.SaveAs(name), 0);  // not onto itself
    EXPECT_EQ(trace.SaveAs(dir / "missing/x.qdv"), 0);
    EXPECT_EQ(trace.IsOpen(), 1);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(trace.AppendRecord(s.record()), 1);
    ASSERT_EQ(trace.Close(), 1);
    const auto original = ParseTrace(testing::ReadBytes(name));
    ASSERT_EQ(original.error, "");
    EXPECT_EQ(original.records, 105u);
    // Saving a copy does not restart the numbering: 55 + 50 records carry entries for 50 and 100.
    EXPECT_EQ(original.index.size(), 2u);
}

// No Close is called here, so a valid index and a count of 1 can only come from the destructor.
TEST(TraceFileLifecycle, DestructorClosesTheFile) {
    testing::TempDir dir;
    {
        CTraceFile trace;
        ASSERT_EQ(trace.Open(dir / "t.qdv", {&kRow, 1}), 1);
        const Signal s(kDevice, 0x60, {1});
        trace.AppendRecord(s.record());
    }
    const auto view = ParseTrace(testing::ReadBytes(dir / "t.qdv"));
    EXPECT_EQ(view.error, "");
    EXPECT_EQ(view.records, 1u);
}

}  // namespace
}  // namespace devlink
