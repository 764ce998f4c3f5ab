// The user's settings file as it comes from outside: a file that is no
// small regular file is set aside with a message and never opened or
// written, a link to a regular file is followed, and the file of an
// earlier version's folder moves into the suite's folder once.
#include "lintor/desktop/user_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/clock/manual_clock.h"
#include "testing/files/bad_files.h"
#include "testing/pty/pty.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;
using testing_files::BadFile;
using testing_files::kFewMegabytes;
using testing_files::kPromptly;

// The config folder of the test's own, in place of the user's.
class UserSettingsTest : public ::testing::Test {
protected:
    // Set before each test, so the paths below and those the tested code works out lie in the same
    // temporary folder and the real settings of whoever runs the tests are not touched.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
    fs::path SettingsFile() const { return config_.Path() / "lintor" / kSettingsFileName; }
    fs::path OlderFile() const { return config_.Path() / kOlderSettingsFolder / kSettingsFileName; }
    testing_pty::TempFolder config_;
};

TEST_F(UserSettingsTest, TheFileIsInTheSuitesFolderBesideThePortMap) {
    EXPECT_EQ(UserSettingsPath().toStdString(), SettingsFile().string());
    EXPECT_EQ(PrepareUserSettings(), "");
    // The settings object is a temporary. QSettings writes pending changes when it is destroyed,
    // so the value is stored by the end of this statement.
    UserSettings().setValue("Software/HWtype", "2");
    // Opened by path as a plain INI file, which shows that the value went to the file and not to a
    // store for the session.
    EXPECT_EQ(QSettings(UserSettingsPath(), QSettings::IniFormat).value("Software/HWtype").toString(), "2");
}

struct HostileCase {
    BadFile kind;
    const char* why;
};

// The settings file, and the lock file the store makes beside it for each
// write: either one taken by something else sets the file aside.
TEST_F(UserSettingsTest, AFileOrLockFileThatIsNoSmallRegularFileIsSetAsideAndLeftAsItWas) {
    const HostileCase cases[] = {
        {BadFile::Fifo, "not a regular file"},
        {BadFile::LinkToDevZero, "not a regular file"},
        {BadFile::Folder, "not a regular file"},
        {BadFile::OverLimit, "larger than 1048576 bytes"},
        {BadFile::LineFeeds30MB, "larger than 1048576 bytes"},
    };
    const QString file = QString::fromStdString(SettingsFile().string());
    const QString lock = file + kSettingsLockSuffix;
    const std::pair<QString, QString> names[] = {{file, "The settings file " + file},
                                                 {lock, "The lock file " + lock + " of the settings"}};
    // Five kinds of bad file under two names make ten rounds. The same checks hold for both names;
    // the start of the message tells them apart.
    for (const auto& [name, saidOfIt] : names) {
        for (const HostileCase& c : cases) {
            SCOPED_TRACE(name.toStdString() + " " + testing_files::BadFileName(c.kind));
            const fs::path taken = name.toStdString();
            // In the lock file rounds this removes the bad settings file left by the rounds
            // before, so that the lock is the one thing wrong. remove_all removes a link itself
            // and does not follow it, so /dev/zero is not touched.
            fs::remove_all(SettingsFile());
            fs::remove_all(taken);
            testing_files::MakeBadFile(c.kind, taken, kMaxSettingsFileSize);
            // symlink_status looks at the link itself where status would report the device behind
            // it. The size is taken for regular files alone, as file_size fails on a folder or a
            // FIFO.
            const auto before = fs::symlink_status(taken).type();
            const auto size = before == fs::file_type::regular ? fs::file_size(taken) : 0;
            // A plain open of a FIFO for reading waits until someone opens it for writing;
            // O_NONBLOCK returns at once. The reader is opened beforehand so that a byte written
            // by the tested code would be found at the end.
            const int reader = c.kind == BadFile::Fifo ? ::open(taken.c_str(), O_RDONLY | O_NONBLOCK) : -1;

            // The time covers preparing, writing and reading back. Opening a FIFO that has no
            // partner, or reading /dev/zero to its end, would never finish.
            const auto start = std::chrono::steady_clock::now();
            const QString message = PrepareUserSettings();
            {
                // The block ends the settings object before the next one is made, so the check
                // below reads what a separate object finds.
                auto settings = UserSettings();
                settings.setValue("Software/Version", "1.00-0");
                settings.sync();
            }
            EXPECT_EQ(UserSettings().value("Software/Version").toString(), "1.00-0")
                << "the session keeps its settings";
            EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);

            EXPECT_TRUE(message.startsWith(saidOfIt + " cannot be used: " + c.why + ".")) << message.toStdString();
            EXPECT_EQ(fs::symlink_status(taken).type(), before);
            if (before == fs::file_type::regular) {
                EXPECT_EQ(fs::file_size(taken), size);
            }
            if (c.kind == BadFile::LinkToDevZero) {
                EXPECT_EQ(fs::read_symlink(taken), "/dev/zero");
            }
            if (reader >= 0) {
                char byte = 0;
                // With no writer read gives 0, and with a silent writer it gives -1; both mean an
                // empty FIFO. A result of 1 would mean that something had been written to it.
                EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO";
                ::close(reader);
            }
            // Checks that the file is refused before it is taken into memory: loading the 30 MB of
            // line feeds would show as growth far above the limit.
            EXPECT_LT(testing_files::PeakMemoryGrowth([] {
                          (void)PrepareUserSettings();
                          (void)UserSettings().value("Software/Version");
                      }),
                      kFewMegabytes);
        }
    }
}

// A file that cannot be opened reads as an empty string here, so comparisons are made against
// texts that are not empty.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the folders above the file first, as the temporary config folder starts without them, and
// replaces what the file held before.
void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The lines end in CR LF while the store writes bare line feeds, as a test below shows. Even a
// rewrite with the same values would therefore change the bytes and be noticed.
constexpr const char* kStoredSettings = "[Software]\r\nVersion=2.04-0\r\nHWtype=2\r\n";

// A settings file that cannot be opened for reading: as root the mode bits
// refuse no read, so the read is replaced by one that fails as a file
// without read permission does.
TEST_F(UserSettingsTest, AFileThatCannotBeReadIsSaidWithTheReasonAndLeftAsItIs) {
    WriteAll(SettingsFile(), kStoredSettings);
    const auto kept = readSettingsFile;
    readSettingsFile = [](const std::string&, std::size_t, platform::FileReadError* error) {
        // The error value says that the file could not be opened, and errno gives the reason:
        // EACCES becomes the "Permission denied" in the message.
        errno = EACCES;
        *error = platform::FileReadError::CannotOpen;
        return std::optional<std::string>();
    };
    const QString message = PrepareUserSettings();
    {
        auto settings = UserSettings();
        settings.setValue("Software/HWtype", "1");
    }
    // Read while the failing reader is still in place. The stored file says 2, so the 1 can only
    // come from the session's own settings.
    const QString read = UserSettings().value("Software/HWtype").toString();
    // Put back before the checks, since the replacement is shared by the whole program and would
    // otherwise reach the tests that follow.
    readSettingsFile = kept;
    const QString file = QString::fromStdString(SettingsFile().string());
    EXPECT_EQ(message, "The settings file " + file +
                           " cannot be used: Permission denied.\r\nIt is left as it is, and the settings of this "
                           "session will not be kept.");
    EXPECT_EQ(read, "1") << "the session keeps its settings in a file of its own";
    EXPECT_EQ(ReadAll(SettingsFile()), kStoredSettings) << "the file is left as it was";
}

// Bytes that are no settings are never rewritten as settings: the file is
// moved aside under a name that says so, said once, and new settings start.
TEST_F(UserSettingsTest, AFileThatHoldsNoSettingsIsMovedAsideOnceAndNewSettingsStart) {
    platform::ManualClock clock;
    // The clock is set by hand so that the name of the moved file is known beforehand: 2024-01-31
    // 09:05:07 becomes "20240131-090507".
    clock.SetLocalTime({2024, 1, 31, 9, 5, 7, 0});
    platform::Clock::SetDefault(&clock);
    std::string junk(4096, '\0');
    // Bytes that look random but are the same in each run: 13, 252, 235 and so on. The factor is
    // odd, so any 256 bytes in a row hold each value once, NUL among them.
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
    const std::string kinds[] = {junk, std::string(1000 * 1000, 'A'), "not settings at all\n"};
    int round = 1;
    for (const std::string& bytes : kinds) {
        SCOPED_TRACE(round);
        WriteAll(SettingsFile(), bytes);
        const QString file = QString::fromStdString(SettingsFile().string());
        // The clock stands still, so all three rounds ask for the same name. The first gets it
        // bare, the next two get "-2" and "-3", which shows that a file moved aside earlier is not
        // overwritten.
        const std::string aside =
            SettingsFile().string() + ".damaged-20240131-090507" + (round > 1 ? "-" + std::to_string(round) : "");
        EXPECT_EQ(PrepareUserSettings(), "The settings file " + file + " holds no settings: it is kept as " +
                                             QString::fromStdString(aside) + ", and new settings are started.");
        EXPECT_EQ(ReadAll(aside), bytes) << "moved aside whole";
        // Preparing only moves the old file away. The new one comes into being with the first
        // write below.
        EXPECT_FALSE(fs::exists(SettingsFile()));
        {
            auto settings = UserSettings();
            settings.setValue("Software/HWtype", "2");
        }
        EXPECT_EQ(ReadAll(SettingsFile()), "[Software]\nHWtype=2\n") << "a new file of its own";
        EXPECT_EQ(PrepareUserSettings(), "") << "said once";
        ++round;
    }
    // The default clock must be reset before this function ends, or it would point to a local
    // object that is gone.
    platform::Clock::SetDefault(nullptr);
}

// A stale lock file that is a folder or a FIFO gives up the writes only:
// the stored settings, the hardware generation among them, are still read.
TEST_F(UserSettingsTest, ALockFileThatCannotBeUsedStillReadsTheStoredSettings) {
    for (const BadFile kind : {BadFile::Folder, BadFile::Fifo}) {
        SCOPED_TRACE(testing_files::BadFileName(kind));
        // Written anew in each round, so that both kinds of lock start from the same stored bytes.
        WriteAll(SettingsFile(), kStoredSettings);
        const fs::path lock = SettingsFile().string() + kSettingsLockSuffix;
        fs::remove_all(lock);
        testing_files::MakeBadFile(kind, lock, 0);
        const QString message = PrepareUserSettings();
        EXPECT_EQ(message, "The lock file " + QString::fromStdString(lock.string()) +
                               " of the settings cannot be used: not a regular file.\r\nIt is left as it is: the "
                               "stored settings are read, but those of this session will not be kept.");
        // This is the difference to a bad settings file: the values stored earlier are still there
        // for the session, although nothing can be written back.
        EXPECT_EQ(UserSettings().value(kHardwareTypeSetting).toString(), "2");
        {
            auto settings = UserSettings();
            settings.setValue("B1 Numbers/1", "0301234");
        }
        // The new number can be read again in this session while the file below stays byte for
        // byte the same, so it is held somewhere other than in the file.
        EXPECT_EQ(UserSettings().value("B1 Numbers/1").toString(), "0301234") << "kept for the session";
        EXPECT_EQ(ReadAll(SettingsFile()), kStoredSettings) << "the file is not written";
        EXPECT_EQ(fs::symlink_status(lock).type(), kind == BadFile::Folder ? fs::file_type::directory : fs::file_type::fifo);
        fs::remove_all(lock);
    }
}

TEST_F(UserSettingsTest, ALinkToARegularFileIsFollowed) {
    const fs::path kept = config_.Path() / "elsewhere.ini";
    std::ofstream(kept) << "[Software]\nHWtype=1\n";
    fs::create_directories(SettingsFile().parent_path());
    fs::create_symlink(kept, SettingsFile());
    EXPECT_EQ(PrepareUserSettings(), "");
    EXPECT_EQ(UserSettings().value("Software/HWtype").toString(), "1");
    {
        // The write has to go through the link to its target. Writing a new file and renaming it
        // over the link's name would replace the link and leave the target with the old value,
        // which the two checks below would show.
        auto settings = UserSettings();
        settings.setValue("Software/HWtype", "2");
    }
    EXPECT_TRUE(fs::is_symlink(SettingsFile()));
    EXPECT_EQ(QSettings(QString::fromStdString(kept.string()), QSettings::IniFormat).value("Software/HWtype").toString(),
              "2");
}

TEST_F(UserSettingsTest, TheFileOfTheOlderFolderMovesOnceAndNeverOverTheSuitesOwn) {
    fs::create_directories(OlderFile().parent_path());
    std::ofstream(OlderFile()) << "[Software]\nHWtype=2\n";
    EXPECT_EQ(PrepareUserSettings(), "");
    EXPECT_FALSE(fs::exists(OlderFile().parent_path())) << "the emptied older folder goes too";
    // The suite's folder had no file yet, so the older one was taken over with its value, 2.
    EXPECT_EQ(UserSettings().value("Software/HWtype").toString(), "2");

    // The second round lays out an older file with another value, 1, while the suite's own file
    // exists. The value must stay 2 and the older file must remain, which shows that an existing
    // file is not replaced.
    fs::create_directories(OlderFile().parent_path());
    std::ofstream(OlderFile()) << "[Software]\nHWtype=1\n";
    EXPECT_EQ(PrepareUserSettings(), "");
    EXPECT_TRUE(fs::exists(OlderFile())) << "left where it is";
    EXPECT_EQ(UserSettings().value("Software/HWtype").toString(), "2");
}

TEST_F(UserSettingsTest, AnOlderFileThatIsNoRegularFileStaysWhereItIs) {
    testing_files::MakeBadFile(BadFile::Fifo, OlderFile(), 0);
    // Nothing is said about it, unlike a bad file in the suite's own folder: it is passed over,
    // and the session can start with new settings.
    EXPECT_EQ(PrepareUserSettings(), "");
    EXPECT_EQ(fs::symlink_status(OlderFile()).type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists(SettingsFile()));
}

}  // namespace
}  // namespace lintor
