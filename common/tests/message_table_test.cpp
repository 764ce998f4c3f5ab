/*
 * Checks how the text of the message file becomes numbered entries of title and prompt, and what
 * takes the place of an entry that is damaged or missing. The parser tests build a file in memory,
 * parse it and compare slots; others load from disk. Two helpers write entries 1 to 20 in a fixed
 * pattern around one altered place, which shows whether the neighbours kept their numbers and
 * text. Each fallback to a built-in text must also leave a report in BuiltInEntries.
 */
#include "common/message_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/message_table_builtin.h"

namespace lintor {
namespace {

using namespace std::string_literals;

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
    // Text ahead of the first TITLE: goes to slot 0, which is no numbered message; the line
    // starting with an apostrophe is a comment and is dropped.
    EXPECT_EQ(t.Titles[0], "orphan line");
    EXPECT_EQ(t.Titles[1], "Save Results");
    // Prompt lines keep their leading spaces, and each ends in CR LF.
    EXPECT_EQ(t.Prompts[1], "Results not saved.\r\n  Save them now?\r\n");
    // The mark was written "  title:  ", so marks match in any case and with spaces around them.
    EXPECT_EQ(t.Titles[2], "Only A Title");
    EXPECT_EQ(t.Prompts[2], "");
    // A blank line is no title: the next line becomes it.
    EXPECT_EQ(t.Titles[3], "Late Title");
    // Comment lines are dropped inside a prompt too, and a line ended by a bare LF is stored with
    // CR LF.
    EXPECT_EQ(t.Prompts[3], "text\r\n");
    EXPECT_EQ(t.IgnoredEntries, 0);
}

TEST(MessageTable, EntriesPastTheTableAreLeftOut) {
    std::string file;
    // There is no PROMPT: mark here: the line after the title still becomes the prompt. Of the 23
    // entries 20 fit, which leaves 3 to be counted as ignored.
    for (int i = 1; i <= 23; ++i) file += "TITLE:\r\nT" + std::to_string(i) + "\r\nP" + std::to_string(i) + "\r\n";
    auto t = ParseMessageTable(file);
    EXPECT_EQ(t.Titles[20], "T20");
    EXPECT_EQ(t.Prompts[20], "P20\r\n");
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
    // Entries 2, 7, 8 and 14 are left out of this list, so an empty prompt in one of them does not
    // fail the test.
    for (int n : {1, 3, 4, 5, 6, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20}) {
        EXPECT_FALSE(t->Titles[n].empty()) << n;
        EXPECT_FALSE(t->Prompts[n].empty()) << n;
    }
    EXPECT_EQ(t->IgnoredEntries, 0);
    EXPECT_THAT(t->BuiltInEntries, ::testing::IsEmpty());
}

TEST(MessageTable, TheBuiltInTextsAreTheShippedOnes) {
    std::string error;
    auto t = LoadMessageTable(LINTOR_DATA_DIR "/dat/msgbox.dat", &error);
    ASSERT_TRUE(t) << error;
    // Title and prompt must match exactly, line ends included, so a change to the shipped file
    // needs the same change in the built-in texts.
    for (int n = 1; n < kMessageEntryCount; ++n) {
        EXPECT_EQ(t->Titles[n], BuiltInMessageText(n).title) << n;
        EXPECT_EQ(t->Prompts[n], BuiltInMessageText(n).prompt) << n;
    }
}

// The file's lines for entries 1 to 20, entry 3 given by `third`.
std::string TableWithThirdEntry(const std::string& third) {
    std::string file;
    for (int i = 1; i < kMessageEntryCount; ++i)
        file += i == 3 ? third : "TITLE:\r\nT" + std::to_string(i) + "\r\nPROMPT:\r\nP" + std::to_string(i) + "\r\n";
    return file;
}

struct DamageCase {
    const char* name;
    std::string third;
    std::string report;  // what the trace is told
};

TEST(MessageTable, AnEntryThatDoesNotParseOrIsMissingTakesItsBuiltInText) {
    // The first case needs the s suffix: as a plain C string its text would end at the NUL, and
    // the control byte would never reach the parser.
    const DamageCase cases[] = {
        {"control byte in a prompt", "TITLE:\r\nT3\r\nPROMPT:\r\nP\0x\r\n"s,
         "message 3: line 12 does not parse; its built-in text is used"},
        {"escape in the title", "TITLE:\r\n\x1b[2J\r\nPROMPT:\r\nP3\r\n",
         "message 3: line 10 does not parse; its built-in text is used"},
        {"overlong line", "TITLE:\r\nT3\r\nPROMPT:\r\n" + std::string(kMaxMessageLineLength + 1, 'x') + "\r\n",
         "message 3: line 12 does not parse; its built-in text is used"},
        {"neither title nor prompt", "TITLE:\r\nPROMPT:\r\n", "message 3 is missing; its built-in text is used"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageTable t = ParseMessageTable(TableWithThirdEntry(c.third));
        EXPECT_EQ(t.Titles[3], BuiltInMessageText(3).title);
        EXPECT_EQ(t.Prompts[3], BuiltInMessageText(3).prompt);
        EXPECT_THAT(t.BuiltInEntries, ::testing::ElementsAre(c.report));
        EXPECT_EQ(t.Titles[4], "T4") << "the entries after it keep their numbers";
        EXPECT_EQ(t.Prompts[20], "P20\r\n");
    }
    const MessageTable titleOnly = ParseMessageTable(TableWithThirdEntry("TITLE:\r\nOnly A Title\r\n"));
    EXPECT_EQ(titleOnly.Prompts[3], "") << "a title without a prompt is a whole entry";
    EXPECT_THAT(titleOnly.BuiltInEntries, ::testing::IsEmpty());
}

// The file's lines for entries 1 to 20, with the TITLE: line of entry
// `damaged` replaced by `mark`.
std::string TableWithTitleMark(int damaged, const std::string& mark) {
    // Each prompt has two lines, so a prompt that is cut short or runs on into the next entry
    // shows up in the comparison.
    std::string file = "' messages\r\n";
    for (int i = 1; i < kMessageEntryCount; ++i)
        file += (i == damaged ? mark : "TITLE:") + "\r\nT"s + std::to_string(i) + "\r\nPROMPT:\r\nP" +
                std::to_string(i) + "a\r\nP" + std::to_string(i) + "b\r\n";
    return file;
}

TEST(MessageTable, ADamagedTitleMarkCostsOnlyItsOwnEntry) {
    const struct {
        const char* name;
        std::string mark;
    } kinds[] = {
        {"control byte inside", "TI\x01TLE:"},
        {"NUL after it", "TITLE:\0"s},
        {"escape before it", "\x1bTITLE:"},
        {"letters swapped", "TITEL:"},
        {"colon lost", "Title"},
        {"cut short", "TIT"},
        {"stray byte", "TITLE:\xff"},
    };
    for (const auto& kind : kinds) {
        // The first entry, one in the middle and the last. With entry 17 damaged, its mark and
        // title directly follow the prompt of entry 16, which must still be just "P16a" and
        // "P16b".
        for (int damaged : {1, 17, kMessageEntryCount - 1}) {
            SCOPED_TRACE(std::string(kind.name) + ", entry " + std::to_string(damaged));
            const MessageTable t = ParseMessageTable(TableWithTitleMark(damaged, kind.mark));
            for (int n = 1; n < kMessageEntryCount; ++n) {
                if (n == damaged) continue;
                EXPECT_EQ(t.Titles[n], "T" + std::to_string(n));
                EXPECT_EQ(t.Prompts[n], "P" + std::to_string(n) + "a\r\nP" + std::to_string(n) + "b\r\n");
            }
            EXPECT_EQ(t.Titles[damaged], BuiltInMessageText(damaged).title);
            EXPECT_EQ(t.Prompts[damaged], BuiltInMessageText(damaged).prompt);
            ASSERT_EQ(t.BuiltInEntries.size(), 1u);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. The colon after the number keeps "message 1" from matching a report on
            // message 17.
            EXPECT_EQ(t.BuiltInEntries[0].rfind("message " + std::to_string(damaged) + ": line ", 0), 0u)
                << t.BuiltInEntries[0];
            // When entry 1 is the damaged one, its lines come before any intact TITLE: and must
            // not end up in slot 0 as an orphan line does.
            EXPECT_EQ(t.Titles[0], "");
            EXPECT_EQ(t.IgnoredEntries, 0);
        }
    }
}

TEST(MessageTable, ASecondPromptMarkAloneStartsNoEntry) {
    // Without a damaged TITLE: line before it, a repeated PROMPT: is only ignored.
    const MessageTable t = ParseMessageTable(
        "TITLE:\r\nFirst\r\nPROMPT:\r\nline 1\r\nPROMPT:\r\nline 2\r\nTITLE:\r\nSecond\r\nPROMPT:\r\nP\r\n");
    EXPECT_EQ(t.Titles[1], "First");
    EXPECT_EQ(t.Prompts[1], "line 1\r\nline 2\r\n");
    EXPECT_EQ(t.Titles[2], "Second");
    // Of the 21 slots, slot 0 is no message and two entries were read, so the other 18 are
    // reported as built-in.
    EXPECT_EQ(t.BuiltInEntries.size(), static_cast<std::size_t>(kMessageEntryCount - 3));
}

TEST(MessageTable, BytesThatAreNoTableGiveEveryEntryItsBuiltInText) {
    // The s suffix keeps the NUL bytes, and the 300 trailing bytes form one line without an end.
    const std::string noise = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s + std::string(300, '\xff');
    const MessageTable t = ParseMessageTable(noise);
    EXPECT_EQ(t.BuiltInEntries.size(), static_cast<std::size_t>(kMessageEntryCount - 1));
    for (int n = 1; n < kMessageEntryCount; ++n) {
        EXPECT_FALSE(t.Titles[n].empty()) << n;
        EXPECT_FALSE(t.Prompts[n].empty()) << n;
    }
}

}  // namespace
}  // namespace lintor
