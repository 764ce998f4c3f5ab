/*
 * Checks the parser on texts built in memory, then the loader on a path that does not exist and on
 * the data folder's own table. The in-memory cases fix how marks, blank lines and surplus entries
 * are treated.
 */
#include "lintor/common/message_table.h"

#include <gtest/gtest.h>

namespace lintor {
namespace {

TEST(MessageTable, ReadsTitlesAndPromptLines) {
    auto t = ParseMessageTable(
        "' the program's messages\r\n"
        "orphan line\r\n"
        "TITLE:\r\n"
        "Save Results\r\n"
        "PROMPT:\r\n"
        "Results not saved.\r\n"
        "  Save them now?\r\n"
        "  title:  \r\n"
        "Only A Title\r\n"
        "Title:\r\n"
        "\r\n"
        "Late Title\r\n"
        "prompt:\r\n"
        "'not this\r\n"
        "text\n");
    EXPECT_EQ(t.Titles[0], "orphan line");
    EXPECT_EQ(t.Titles[1], "Save Results");
    // The indentation of the second line survives, while the indented "  title:  " after it still
    // starts entry 2.
    EXPECT_EQ(t.Prompts[1], "Results not saved.\r\n  Save them now?\r\n");
    EXPECT_EQ(t.Titles[2], "Only A Title");
    EXPECT_EQ(t.Prompts[2], "");
    // A blank line is no title: the next line becomes it.
    EXPECT_EQ(t.Titles[3], "Late Title");
    // The comment between the mark and the text leaves no trace, and a line ended by LF alone is
    // stored with CR LF.
    EXPECT_EQ(t.Prompts[3], "text\r\n");
    EXPECT_EQ(t.IgnoredEntries, 0);
}

TEST(MessageTable, EntriesPastTheTableAreLeftOut) {
    std::string file;
    for (int i = 1; i <= 23; ++i) file += "TITLE:\r\nT" + std::to_string(i) + "\r\nP" + std::to_string(i) + "\r\n";
    auto t = ParseMessageTable(file);
    EXPECT_EQ(t.Titles[20], "T20");
    EXPECT_EQ(t.Prompts[20], "P20\r\n");
    // 23 titles fill entries 1 to 20; 21, 22 and 23 are counted as ignored.
    EXPECT_EQ(t.IgnoredEntries, 3);
}

TEST(MessageTable, MissingFileIsReported) {
    std::string error;
    EXPECT_FALSE(LoadMessageTable("/nonexistent/msgbox.dat", &error));
    EXPECT_FALSE(error.empty());
}

TEST(MessageTable, TheShippedTableHoldsEveryMessageInUse) {
    std::string error;
    auto t = LoadMessageTable(LINTOR_DATA_DIR "/dat/msgbox.dat", &error);
    ASSERT_TRUE(t) << error;
    // Entries 2, 7, 8 and 14 are not in the list and so are not checked.
    for (int n : {1, 3, 4, 5, 6, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20}) {
        EXPECT_FALSE(t->Titles[n].empty()) << n;
        EXPECT_FALSE(t->Prompts[n].empty()) << n;
    }
    EXPECT_EQ(t->IgnoredEntries, 0);
}

}  // namespace
}  // namespace lintor
