// The measurement-file readers given files that are no measurement files:
// each refuses them promptly and in little memory, and a refused version-5
// file leaves a fresh image behind. A trace saved under a name that is no
// regular file is refused just as promptly, and nothing is written into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "devlink/files/measure_protocol.h"
#include "devlink/files/tests/test_support.h"
#include "devlink/files/tests/trace_test_records.h"
#include "devlink/files/trace_file.h"
#include "devlink/files/vtm5.h"
#include "testing/files/bad_files.h"

namespace devlink {
namespace {

using testing_files::BadFile;

constexpr auto kPromptly = std::chrono::seconds(1);
// A limit on memory growth, far below 30 MB: a reader that took in a file of that size whole would
// exceed it.
constexpr long long kFewMegabytes = 8 * 1024 * 1024;

// One reader under test. The limit is the largest file it takes, from which the bad files are
// made; load returns the reader's own result, 0 for a refusal.
struct Reader {
    const char* name;
    std::size_t limit;
    std::function<int(const std::string& path)> load;
};

const Reader kReaders[] = {
    {"measurement protocol", CMeasureProtocol::kMaxFileSize,
     [](const std::string& path) {
         CMeasureProtocol p;
         return p.Load(path);
     }},
    {"version-5 protocol", CStructFile::kMaxFileSize,
     [](const std::string& path) {
         // Each call uses a new object, and the record count is checked here because the caller
         // sees only the result.
         CVtm5 v;
         const int result = v.Load(path);
         EXPECT_EQ(v.GetRecordCount(), 0);
         return result;
     }},
};

TEST(OutsideFiles, MeasurementReadersRefuseWhatIsNoFileOfTheirsPromptly) {
    testing::TempDir dir;
    for (const Reader& reader : kReaders) {
        for (BadFile kind : testing_files::kAllBadFiles) {
            SCOPED_TRACE(std::string(reader.name) + ", " + testing_files::BadFileName(kind));
            // The limit is part of the name, so readers with different limits do not share a path
            // in the common folder.
            const std::string path = dir / (std::to_string(reader.limit) + testing_files::BadFileName(kind));
            testing_files::MakeBadFile(kind, path, reader.limit);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(reader.load(path), 0);
            EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
            // Memory is measured on a second load, so that the measuring does not count towards
            // the time checked above.
            EXPECT_LT(testing_files::PeakMemoryGrowth([&] { (void)reader.load(path); }), kFewMegabytes);
        }
    }
}

// Puts something at the target path, saves an open trace over it, then checks that the target is
// intact or replaced and that the trace can still be appended to.
TEST(OutsideFiles, ATraceIsSavedOnlyOverARegularFile) {
    namespace fs = std::filesystem;
    const DeviceIdValue device = MakeDeviceId(3);
    const CTraceFile::HeadData row = CTraceFile::MakeTesterHeadRow(device, 3);
    const testing::Signal signal(device, 0x60, {1, 2, 3});
    for (BadFile kind : {BadFile::Fifo, BadFile::Folder, BadFile::LinkToDevZero, BadFile::LineFeeds30MB}) {
        SCOPED_TRACE(testing_files::BadFileName(kind));
        testing::TempDir dir;
        CTraceFile trace;
        ASSERT_EQ(trace.Open(dir / "scratch.qdv", {&row, 1}), 1);
        ASSERT_EQ(trace.AppendRecord(signal.record()), 1);
        const std::string target = dir / "saved.QDV";
        testing_files::MakeBadFile(kind, target, 0);
        // With a read end open, a writer could open the FIFO without waiting, and whatever it
        // wrote would show up in the read below. O_NONBLOCK lets this open return although there
        // is no writer.
        const int reader = kind == BadFile::Fifo ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;

        const auto start = std::chrono::steady_clock::now();
        const int saved = trace.SaveAs(target);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
        EXPECT_EQ(trace.IsOpen(), 1) << "tracing goes on";
        EXPECT_EQ(trace.AppendRecord(signal.record()), 1);
        // symlink_status does not follow links, so it reports what stands at the path itself.
        const auto status = fs::symlink_status(target);
        switch (kind) {
            case BadFile::Fifo: {
                EXPECT_EQ(saved, 0);
                EXPECT_EQ(status.type(), fs::file_type::fifo);
                char byte = 0;
                // An empty FIFO gives 0 without a writer, or -1 with one; a result of 1 would mean
                // that trace data had arrived.
                EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO";
                ::close(reader);
                break;
            }
            case BadFile::Folder:
                EXPECT_EQ(saved, 0);
                EXPECT_EQ(status.type(), fs::file_type::directory);
                break;
            case BadFile::LinkToDevZero:
                EXPECT_EQ(saved, 0);
                EXPECT_EQ(fs::read_symlink(target), "/dev/zero");
                break;
            default:
                EXPECT_EQ(saved, 1) << "a large file of the user's is replaced, as any other";
                // The saved file holds the record appended before SaveAs; the one appended after
                // it is not in there.
                EXPECT_EQ(testing::ParseTrace(testing::ReadBytes(target)).records, 1u);
        }
    }
}

}  // namespace
}  // namespace devlink
