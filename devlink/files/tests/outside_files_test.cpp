// The measurement-file readers given files that are no measurement files:
// each refuses them promptly and in little memory, and a refused version-5
// file leaves a fresh image behind.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "devlink/files/measure_protocol.h"
#include "devlink/files/tests/test_support.h"
#include "devlink/files/vtm5.h"
#include "testing/files/bad_files.h"

namespace devlink {
namespace {

using testing_files::BadFile;

constexpr auto kPromptly = std::chrono::seconds(1);
constexpr long long kFewMegabytes = 8 * 1024 * 1024;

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
            const std::string path = dir / (std::to_string(reader.limit) + testing_files::BadFileName(kind));
            testing_files::MakeBadFile(kind, path, reader.limit);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(reader.load(path), 0);
            EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
            EXPECT_LT(testing_files::PeakMemoryGrowth([&] { (void)reader.load(path); }), kFewMegabytes);
        }
    }
}

}  // namespace
}  // namespace devlink
