/*
 * Checks that reading, judging and creating files by path accept only regular files and return
 * promptly for everything else. The same set of awkward files is made afresh in a temporary folder
 * and run through each function, with ExpectedError as the shared answer for reading and judging.
 * Writing has its own table, because there size does not matter but following links does. Time
 * limits turn a call that was slow to return into a failure.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "testing/files/bad_files.h"
#include "testing/pty/pty.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_files::BadFile;

constexpr std::size_t kLimit = 1024;
constexpr auto kPromptly = std::chrono::seconds(1);

// Gives the error that reading and checking must both report under kLimit; nullopt means success,
// so an empty file is valid. The switch has no default, which lets the compiler warn when a new
// kind is added.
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
        // The first read only measures memory and drops its result; the second supplies the bytes
        // and error checked below. Both have to fit into the one second.
        const long long growth =
            testing_files::PeakMemoryGrowth([&] { (void)ReadRegularFile(path.string(), kLimit, &error); });
        const auto bytes = ReadRegularFile(path.string(), kLimit, &error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
        // Checked separately, since a negative measurement would pass the upper bound below
        // unnoticed.
        EXPECT_GE(growth, 0);
        // The bound of 4 MiB lies far below the 30 MB file, so loading that file whole before
        // refusing it would fail here.
        EXPECT_LT(growth, 4 * 1024 * 1024);
        if (const auto expected = ExpectedError(kind)) {
            EXPECT_FALSE(bytes);
            EXPECT_EQ(error, *expected);
        } else {
            // Comparing the optional itself also fails on nullopt, so this demands a successful
            // read of no bytes.
            EXPECT_EQ(bytes, "");
        }
    }
}

TEST(ReadRegularFile, ReadsAFileUpToTheLimitAndFollowsLinks) {
    testing_pty::TempFolder folder;
    const fs::path path = folder.Path() / "a.txt";
    // Exactly kLimit bytes: the limit is inclusive.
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
    // The reported size of 0 passes any check made beforehand, so the limit of 16 must also hold
    // while bytes are being read.
    EXPECT_FALSE(ReadRegularFile("/proc/self/maps", 16, &error));
    EXPECT_EQ(error, FileReadError::TooLarge);
    EXPECT_TRUE(ReadRegularFile("/proc/self/maps", kLimit * kLimit));
}

TEST(CheckRegularFile, JudgesWithoutOpeningOrReading) {
    testing_pty::TempFolder folder;
    for (BadFile kind : testing_files::kAllBadFiles) {
        SCOPED_TRACE(testing_files::BadFileName(kind));
        const fs::path path = folder.Path() / testing_files::BadFileName(kind);
        testing_files::MakeBadFile(kind, path, kLimit);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CheckRegularFile(path.string(), kLimit), ExpectedError(kind));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    }
    EXPECT_EQ(CheckRegularFile((folder.Path() / "missing").string(), kLimit), FileReadError::CannotOpen);
    // The cause stays in errno after CannotOpen; a call placed between these two checks could
    // overwrite it.
    EXPECT_EQ(errno, ENOENT);
}

// Returns an empty string for a missing file as well as for an empty one, so compare with real
// text to prove that a file exists.
std::string Content(const fs::path& path) {
    std::ostringstream out;
    out << std::ifstream(path).rdbuf();
    return out.str();
}

// What an open for writing does with each kind of file already in place.
struct WriteCase {
    const char* name;
    // Gets the path to be opened and also its folder, so that a case can put a link's target
    // beside it.
    std::function<void(const fs::path& path, const fs::path& folder)> make;
    bool followLinks;
    std::optional<FileReadError> error;  // nullopt: opened, emptied
};

TEST(CreateRegularFileForWrite, OpensOnlyRegularFilesAndNeverWaits) {
    const auto bad = [](BadFile kind) {
        // `kind` is captured by value because the returned function runs after the call to `bad`
        // has ended.
        return [kind](const fs::path& path, const fs::path&) { testing_files::MakeBadFile(kind, path, kLimit); };
    };
    const auto linkToFile = [](const fs::path& path, const fs::path& folder) {
        std::ofstream(folder / "target") << "kept";
        fs::create_symlink(folder / "target", path);
    };
    // The folder, fifo and device cases allow links, so their refusal comes from the file's type
    // and not from the link rule. The two link-to-file cases differ in followLinks alone. The huge
    // file is accepted because an open for writing has no size limit.
    const WriteCase cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, false, std::nullopt},
        {"huge", bad(BadFile::LineFeeds30MB), false, std::nullopt},
        {"folder", bad(BadFile::Folder), true, FileReadError::NotRegularFile},
        {"fifo", bad(BadFile::Fifo), true, FileReadError::NotRegularFile},
        {"link to a device", bad(BadFile::LinkToDevZero), true, FileReadError::NotRegularFile},
        {"link to a file, followed", linkToFile, true, std::nullopt},
        {"link to a file, not followed", linkToFile, false, FileReadError::NotRegularFile},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_pty::TempFolder folder;
        const fs::path path = folder.Path() / "file";
        c.make(path, folder.Path());
        FileReadError error{};
        // A plain open of a fifo for writing blocks until a reader appears, and the fifo case has
        // none.
        const auto start = std::chrono::steady_clock::now();
        const int fd = CreateRegularFileForWrite(path.string(), {c.followLinks, 0600}, &error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
        if (c.error) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(error, *c.error);
            continue;
        }
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "new", 3), 3);
        // The descriptor handed out must block on writes as usual, and must be closed on exec.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
        // Exactly "new" shows that earlier content, such as the 30 MB of line feeds, was emptied
        // and not just overwritten at its start.
        EXPECT_EQ(Content(path), "new");
    }
}

TEST(CreateRegularFileForWrite, AFifoWithAReaderIsNotWrittenEither) {
    testing_pty::TempFolder folder;
    const fs::path path = folder.Path() / "fifo";
    testing_files::MakeBadFile(BadFile::Fifo, path, 0);
    // With a reader present, opening the fifo for writing would succeed at once, so the refusal
    // must come from a check of the file's type. O_NONBLOCK lets this reader open without a
    // writer.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    FileReadError error{};
    EXPECT_EQ(CreateRegularFileForWrite(path.string(), {true, 0600}, &error), -1);
    EXPECT_EQ(error, FileReadError::NotRegularFile);
    char byte = 0;
    // Without data, read gives 0 when no writer is connected and -1 when one is; both are
    // accepted.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the reader";
    ::close(reader);
}

TEST(CreateRegularFileForWrite, ANewFileGetsTheGivenModeLessTheUmask) {
    testing_pty::TempFolder folder;
    const fs::path path = folder.Path() / "new";
    // The umask belongs to the whole process, so it is put back right after the call. Here 0666
    // less 022 leaves 0644.
    const mode_t mask = ::umask(022);
    const int fd = CreateRegularFileForWrite(path.string(), {false, 0666});
    ::umask(mask);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace platform
