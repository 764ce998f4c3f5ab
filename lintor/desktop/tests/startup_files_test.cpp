// The main program's start, headless: with its data files it starts; with
// one of them replaced by a folder it stops with the message that names it,
// except the message table, whose built-in texts stand in for it.
#include "lintor/desktop/startup_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/message_table_builtin.h"

#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

class ProgramStart : public ::testing::Test {
protected:
    // The application object must exist before LoadStartupFiles, as a failed start shows a message
    // box. Each test works on its own copy of the data folder and may damage files in it without
    // touching the shipped ones.
    void SetUp() override {
        testing::EnsureApplication();
        fs::copy(LINTOR_DATA_DIR, folder_.Path(), fs::copy_options::recursive);
    }
    QDir ProgramDir() const { return QDir(QString::fromStdString(folder_.Path().string())); }
    testing_pty::TempFolder folder_;
};

TEST_F(ProgramStart, StartsWithTheShippedDataFiles) {
    const auto startup = LoadStartupFiles(ProgramDir());
    ASSERT_TRUE(startup);
    EXPECT_GE(startup->defaults.ComPort, 1);
}

TEST_F(ProgramStart, ADamagedMessageTableStartsWithBuiltInTextsTracedOnceEach) {
    std::ofstream(folder_.Path() / kMessageTableFile, std::ios::binary | std::ios::trunc)
        << "TITLE:\r\nExit?\r\nPROMPT:\r\n" << std::string(3, '\0') << "\r\n";
    ::testing::internal::CaptureStderr();
    const auto startup = LoadStartupFiles(ProgramDir());
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(startup);
    // The file does hold a readable title for message 1, "Exit?". The built-in title is expected
    // all the same: an entry with one bad line is replaced as a whole and not pieced together from
    // two sources.
    EXPECT_EQ(startup->messages.Titles[1], "Exit Lintor");
    EXPECT_EQ(startup->messages.Titles[20], "Call Forwarding Active");
    // Position 0 means that the trace begins with this line, so nothing was written to stderr
    // before it.
    EXPECT_EQ(trace.find("Lintor: dat/msgbox.dat: message 1: line 4 does not parse; its built-in text is used\n"), 0u)
        << trace;
    EXPECT_NE(trace.find("Lintor: dat/msgbox.dat: message 20 is missing; its built-in text is used\n"), std::string::npos);
    // Messages are numbered from 1 and entry 0 is not one of them, hence one line less than
    // kMessageEntryCount.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), kMessageEntryCount - 1) << "once for each entry";
}

TEST_F(ProgramStart, AMessageTableThatCannotBeReadStartsWithTheBuiltInTextsAndOneLine) {
    const fs::path table = folder_.Path() / kMessageTableFile;
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"missing", [&] { fs::remove(table); }, "No such file or directory"},
        {"a folder", [&] { fs::create_directory(table); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the shipped file in the first round and whatever the round before left in later
        // ones. The folder case needs the name free, and removing a file that is already gone is
        // no error in the missing case.
        fs::remove_all(table);
        c.make();
        ::testing::internal::CaptureStderr();
        const auto startup = LoadStartupFiles(ProgramDir());
        const std::string trace = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(startup);
        // The whole trace is compared, so a further line for each message, as a damaged table
        // gives, would fail here.
        EXPECT_EQ(trace, "Lintor: cannot read " + table.string() + ": " + c.why + "; the built-in texts are used\n");
        for (int n = 1; n < kMessageEntryCount; ++n) {
            EXPECT_EQ(startup->messages.Titles[n], BuiltInMessageText(n).title) << n;
            EXPECT_EQ(startup->messages.Prompts[n], BuiltInMessageText(n).prompt) << n;
        }
    }
}

TEST_F(ProgramStart, ADataFileThatIsAFolderStopsTheStartWithCannotRead) {
    for (const char* name : {kDefaultsFile, kSupBearerFile, kBearerNamesFile, kFrameTipsFile, kCauseIndexFile}) {
        SCOPED_TRACE(name);
        const fs::path file = folder_.Path() / name;
        const fs::path kept = file.string() + ".kept";
        // The good file is set aside and put back at the end of the round, so that each round has
        // one bad file and the message can name no other.
        fs::rename(file, kept);
        fs::create_directory(file);
        QString title, prompt;
        // This has to come before the load: the message box opens inside LoadStartupFiles and
        // would wait there for an answer. Title and prompt are filled in when the box is answered.
        testing::AnswerNextMessageBox(&title, &prompt);
        EXPECT_FALSE(LoadStartupFiles(ProgramDir()));
        EXPECT_EQ(title, "Lintor");
        EXPECT_EQ(prompt.toStdString(), "Lintor cannot start:\ncannot read " + file.string() + ": not a regular file");
        // The folder must go first, since a file cannot be renamed onto a folder.
        fs::remove(file);
        fs::rename(kept, file);
    }
}

// A data file that is there but does not hold what it must stops the start
// with the file and what is wrong, as a missing one does.
TEST_F(ProgramStart, ADataFileThatHoldsTooLittleOrJunkStopsTheStartNamingIt) {
    const struct {
        const char* name;
        std::string bytes;
        // The text follows directly after the file's path in the message. It is compared as a
        // beginning, so the rest of the message is left open.
        const char* said;
    } cases[] = {
        {kBearerNamesFile, "", ": the file holds no bearer names"},
        {kFrameTipsFile, "\r\n\r\n", ": the file holds no tool tips"},
        {kSupBearerFile, std::string("\0\0\0\0", 4), ": line 1 is no text"},
        {kDefaultsFile, "1234\r\n1,1,1,0,0\r\njunk\r\n", ": line 3: a test enable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder_.Path() / c.name;
        const fs::path kept = file.string() + ".kept";
        fs::rename(file, kept);
        // The temporary stream closes at the end of the statement, so the load sees the complete
        // bytes. In the defaults case "junk" is the third line, which is the number the message
        // must give.
        std::ofstream(file, std::ios::binary) << c.bytes;
        QString title, prompt;
        testing::AnswerNextMessageBox(&title, &prompt);
        EXPECT_FALSE(LoadStartupFiles(ProgramDir()));
        EXPECT_EQ(title, "Lintor");
        EXPECT_TRUE(prompt.startsWith("Lintor cannot start:\n" + QString::fromStdString(file.string() + c.said)))
            << prompt.toStdString();
        fs::remove(file);
        fs::rename(kept, file);
    }
}

}  // namespace
}  // namespace lintor
