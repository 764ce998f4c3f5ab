#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "testing/files/bad_files.h"
#include "testing/pty/pty.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_files::BadFile;

constexpr std::size_t kLimit = 1024;
constexpr auto kPromptly = std::chrono::seconds(1);

std::optional<FileReadError> ExpectedError(BadFile kind) {
    switch (kind) {
        case BadFile::Folder:
        case BadFile::Fifo:
        case BadFile::LinkToDevZero: return FileReadError::NotRegularFile;
        case BadFile::Empty: return std::nullopt;
        case BadFile::OverLimit:
        case BadFile::LineFeeds30MB: return FileReadError::TooLarge;
    }
    return std::nullopt;
}

TEST(ReadRegularFile, RefusesWhatIsNoSmallRegularFilePromptly) {
    testing_pty::TempFolder folder;
    for (BadFile kind : testing_files::kAllBadFiles) {
        SCOPED_TRACE(testing_files::BadFileName(kind));
        const fs::path path = folder.Path() / testing_files::BadFileName(kind);
        testing_files::MakeBadFile(kind, path, kLimit);
        FileReadError error{};
        const auto start = std::chrono::steady_clock::now();
        const long long growth =
            testing_files::PeakMemoryGrowth([&] { (void)ReadRegularFile(path.string(), kLimit, &error); });
        const auto bytes = ReadRegularFile(path.string(), kLimit, &error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, 4 * 1024 * 1024);
        if (const auto expected = ExpectedError(kind)) {
            EXPECT_FALSE(bytes);
            EXPECT_EQ(error, *expected);
        } else {
            EXPECT_EQ(bytes, "");
        }
    }
}

TEST(ReadRegularFile, ReadsAFileUpToTheLimitAndFollowsLinks) {
    testing_pty::TempFolder folder;
    const fs::path path = folder.Path() / "a.txt";
    std::ofstream(path) << std::string(kLimit, 'x');
    fs::create_symlink(path, folder.Path() / "link");
    EXPECT_EQ(ReadRegularFile(path.string(), kLimit), std::string(kLimit, 'x'));
    EXPECT_EQ(ReadRegularFile((folder.Path() / "link").string(), kLimit), std::string(kLimit, 'x'));
    FileReadError error{};
    EXPECT_FALSE(ReadRegularFile((folder.Path() / "missing").string(), kLimit, &error));
    EXPECT_EQ(error, FileReadError::CannotOpen);
}

TEST(ReadRegularFile, AFileWhoseSizeSaysNothingIsStillCutAtTheLimit) {
    // Files under /proc are regular and report size 0 whatever they hold.
    FileReadError error{};
    EXPECT_FALSE(ReadRegularFile("/proc/self/maps", 16, &error));
    EXPECT_EQ(error, FileReadError::TooLarge);
    EXPECT_TRUE(ReadRegularFile("/proc/self/maps", kLimit * kLimit));
}

}  // namespace
}  // namespace platform
