/*
 * Checks that a file is replaced, or newly made, either completely or not at all. Replacements are
 * written aside and take the target's name on commit; new files are written at a temporary path
 * and get a free name on publishing. After most operations the tests compare content and count the
 * folder's entries, so a temporary file left behind shows up as one too many. Errors come back as
 * std::error_code, so EXPECT_FALSE on a call means that it succeeded.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "testing/files/file_size_limit.h"
#include "testing/pty/pty.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The mask keeps the set-id and sticky bits besides the permissions. A failed stat gives 0, as the
// structure starts zeroed.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Only the named files are in the folder: no temporary file stayed behind.
std::size_t EntryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class ReplaceFileTest : public ::testing::Test {
protected:
    // The mode is set after writing, so the umask has no say and a read-only file can still get
    // its content first.
    void Write(const std::string& text, mode_t mode = 0640) {
        std::ofstream(target_, std::ios::binary) << text;
        ::chmod(target_.c_str(), mode);
    }
    // Must stay declared before target_, whose initializer uses it.
    testing_pty::TempFolder folder_;
    fs::path target_ = folder_.Path() / "report.LNT";
};

TEST_F(ReplaceFileTest, ReplacesTheWholeFileAndKeepsItsMode) {
    // 0604 is not what a usual umask gives a new file, so finding it afterwards shows that the
    // mode was carried over. The longer old text would show if any of it remained.
    Write(std::string(100, 'o'), 0604);
    EXPECT_FALSE(ReplaceFile(target_.string(), std::string_view("new")));
    EXPECT_EQ(Content(target_), "new");
    EXPECT_EQ(ModeOf(target_), 0604u);
    EXPECT_EQ(EntryCount(folder_.Path()), 1u);
}

TEST_F(ReplaceFileTest, PiecesReplaceTheFileOnlyWhenCommitted) {
    Write("old");
    const std::uint8_t a[] = {'n', 'e'}, b[] = {'w'};
    {
        // The inner scope ends without Commit, so the destructor has to drop the piece already
        // written.
        ReplacementFile file;
        ASSERT_FALSE(file.Open(target_.string()));
        EXPECT_FALSE(file.Write(a));
        EXPECT_EQ(Content(target_), "old");
    }  // abandoned
    EXPECT_EQ(Content(target_), "old");
    EXPECT_EQ(EntryCount(folder_.Path()), 1u);

    ReplacementFile file;
    ASSERT_FALSE(file.Open(target_.string()));
    EXPECT_FALSE(file.Write(a));
    EXPECT_FALSE(file.Write(b));
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Content(target_), "new");
    EXPECT_EQ(EntryCount(folder_.Path()), 1u);
}

TEST_F(ReplaceFileTest, MakesAMissingFileWithTheUmasksMode) {
    // Fixes the umask so that the expected mode, 0666 less 022, does not depend on who runs the
    // test.
    const mode_t old = ::umask(022);
    EXPECT_FALSE(ReplaceFile(target_.string(), std::string_view("first")));
    ::umask(old);
    EXPECT_EQ(Content(target_), "first");
    EXPECT_EQ(ModeOf(target_), 0644u);
}

TEST_F(ReplaceFileTest, AFullDiskLeavesTheEarlierFileWhole) {
    const std::string earlier(4096, 'e');
    Write(earlier);
    std::error_code error;
    {
        // The limit of 1024 bytes stops the 8192-byte write partway. It stands in for a full disk,
        // hence file_too_large below and not an error about space.
        testing_files::FileSizeLimit full(1024);
        error = ReplaceFile(target_.string(), std::string(8192, 'n'));
    }
    EXPECT_EQ(error, std::errc::file_too_large);
    EXPECT_EQ(Content(target_), earlier);
    EXPECT_EQ(EntryCount(folder_.Path()), 1u);
}

TEST_F(ReplaceFileTest, AReadOnlyTargetIsRefusedEvenForRoot) {
    Write("kept", 0444);
    // Renaming over a file needs write permission only on its folder, and root passes permission
    // checks anyway, so the refusal has to rest on the target's own mode.
    EXPECT_EQ(ReplaceFile(target_.string(), std::string_view("new")), std::errc::permission_denied);
    EXPECT_EQ(Content(target_), "kept");
    EXPECT_EQ(EntryCount(folder_.Path()), 1u);
}

TEST_F(ReplaceFileTest, AFolderOrAMissingFolderIsRefused) {
    fs::create_directory(target_);
    EXPECT_EQ(ReplaceFile(target_.string(), std::string_view("x")), std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_directory(target_));
    EXPECT_EQ(ReplaceFile((folder_.Path() / "none" / "x").string(), std::string_view("x")),
              std::errc::no_such_file_or_directory);
}

TEST_F(ReplaceFileTest, ALinkIsFollowedAndStaysALink) {
    Write("old");
    const fs::path link = folder_.Path() / "link.LNT";
    fs::create_symlink(target_, link);
    EXPECT_FALSE(ReplaceFile(link.string(), std::string_view("new")));
    // Renaming onto the link's own path would have turned it into a plain file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Content(target_), "new");
}

TEST_F(ReplaceFileTest, ANewFileTakesAFreeNameOnlyWhenCompleteAndNeverReplaces) {
    const fs::path taken = folder_.Path() / "taken.pdf";
    std::ofstream(taken, std::ios::binary) << "older";
    const fs::path dangling = folder_.Path() / "dangling.pdf";
    // fs::exists follows links and would call this name free, yet the link occupies it.
    fs::create_symlink(folder_.Path() / "nothing", dangling);
    const fs::path wanted = folder_.Path() / "print.pdf";

    NewFile file;
    ASSERT_FALSE(file.Create(wanted.string()));
    EXPECT_FALSE(fs::exists(wanted));  // nothing has the name while it is written
    std::ofstream(file.TempPath(), std::ios::binary) << "complete";
    // A refused Publish keeps the temporary file, so the same object can try another name, as it
    // does below.
    for (const fs::path& inUse : {taken, dangling})
        EXPECT_EQ(file.Publish(inUse.string()), std::errc::file_exists) << inUse;
    EXPECT_EQ(Content(taken), "older");
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(file.Publish(wanted.string()));
    EXPECT_EQ(Content(wanted), "complete");
    // The three are taken.pdf, dangling.pdf and print.pdf: the temporary name is gone, and nothing
    // was created through the dangling link.
    EXPECT_EQ(EntryCount(folder_.Path()), 3u);
    EXPECT_EQ(file.Publish(wanted.string()), std::errc::bad_file_descriptor);  // published once
}

TEST_F(ReplaceFileTest, AnUnpublishedNewFileLeavesNothing) {
    {
        NewFile file;
        ASSERT_FALSE(file.Create(target_.string()));
        std::ofstream(file.TempPath(), std::ios::binary) << "torn";
        // The single entry is the temporary file, which therefore lies in the same folder as the
        // wanted name.
        EXPECT_EQ(EntryCount(folder_.Path()), 1u);
    }
    EXPECT_EQ(EntryCount(folder_.Path()), 0u);
    NewFile file;
    EXPECT_EQ(file.Create((folder_.Path() / "none" / "x").string()), std::errc::no_such_file_or_directory);
    // After a failed Create there is no path to write to.
    EXPECT_EQ(file.TempPath(), "");
}

}  // namespace
}  // namespace platform
