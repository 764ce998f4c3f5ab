// The data-file loaders given files that are no data files at all: each
// says which file it cannot read and why, promptly and in little memory.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "common/defaults.h"
#include "common/file_access.h"
#include "common/message_table.h"
#include "common/text_input.h"
#include "testing/files/bad_files.h"
#include "testing/pty/pty.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;
using testing_files::BadFile;

// The time is checked after a load returns, so a loader that blocked for good on the FIFO would
// hang the test instead of failing this limit.
constexpr auto kPromptly = std::chrono::seconds(1);
// Limit on the growth of peak memory during one load; a loader that read an endless device into
// memory would pass it.
constexpr long long kFewMegabytes = 8 * 1024 * 1024;

// Gives loaders with different result types one shape, so that the same checks run over each of
// them.
struct Loader {
    const char* name;
    // The loader's error for `path`; empty when it took the file.
    std::function<std::string(const std::string& path)> error;
    const char* emptyFileError;  // what it says of an empty file ("" : takes it)
};

// The defaults loader has to stay first, because the missing-file test picks it by index.
const Loader kLoaders[] = {
    {"defaults",
     [](const std::string& path) {
         // The error text counts only when the load fails; a success is turned into an empty
         // string.
         std::string error;
         return LoadDefaults(path, &error) ? std::string() : error;
     },
     "the file is empty"},
    {"message table",
     [](const std::string& path) {
         std::string error;
         return LoadMessageTable(path, &error) ? std::string() : error;
     },
     ""},
};

// The reason is compared as part of the whole message, so it must match the loaders' wording
// exactly.
std::string Reason(BadFile kind) {
    switch (kind) {
        case BadFile::Folder:
        case BadFile::Fifo:
        // The link is judged by its target, a device, and not by being a link.
        case BadFile::LinkToDevZero: return "not a regular file";
        case BadFile::OverLimit:
        case BadFile::LineFeeds30MB: return "larger than " + std::to_string(kMaxTextFileSize) + " bytes";
        // An empty file has no shared reason, since the loaders differ on it; the test compares it
        // with emptyFileError instead.
        case BadFile::Empty: return "";
    }
    return "";
}

TEST(OutsideFiles, EachLoaderNamesTheFileItCannotReadPromptly) {
    testing_pty::TempFolder folder;
    for (BadFile kind : testing_files::kAllBadFiles) {
        const fs::path path = folder.Path() / testing_files::BadFileName(kind);
        testing_files::MakeBadFile(kind, path, kMaxTextFileSize);
        for (const Loader& loader : kLoaders) {
            SCOPED_TRACE(std::string(loader.name) + ", " + testing_files::BadFileName(kind));
            const auto start = std::chrono::steady_clock::now();
            const std::string error = loader.error(path.string());
            EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
            if (kind == BadFile::Empty)
                EXPECT_NE(error.find(loader.emptyFileError), std::string::npos) << error;
            else
                EXPECT_EQ(error, CannotReadText(path.string(), Reason(kind)));
            // This is a second load of the same file, so measuring memory does not add to the time
            // taken above.
            EXPECT_LT(testing_files::PeakMemoryGrowth([&] { (void)loader.error(path.string()); }), kFewMegabytes);
        }
    }
}

TEST(OutsideFiles, OnlyARegularFileCountsAsOpenable) {
    testing_pty::TempFolder folder;
    for (BadFile kind : {BadFile::Folder, BadFile::Fifo, BadFile::LinkToDevZero}) {
        SCOPED_TRACE(testing_files::BadFileName(kind));
        const fs::path path = folder.Path() / testing_files::BadFileName(kind);
        testing_files::MakeBadFile(kind, path, 0);
        EXPECT_FALSE(CanOpenFile(path.string()));
    }
    // An empty file is still a regular one, so it counts as openable whatever a loader would say
    // of its contents.
    testing_files::MakeBadFile(BadFile::Empty, folder.Path() / "report.LNT", 0);
    EXPECT_TRUE(CanOpenFile((folder.Path() / "report.LNT").string()));
}

TEST(OutsideFiles, AMissingFileGivesTheSystemsReason) {
    // The expected reason is the system's English text for a file that does not exist.
    EXPECT_EQ(kLoaders[0].error("/nonexistent/Default.dat"),
              CannotReadText("/nonexistent/Default.dat", "No such file or directory"));
}

}  // namespace
}  // namespace lintor
