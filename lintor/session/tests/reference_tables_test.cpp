/*
 * Checks the reference table parsers, the wording of cause errors, the search for help links and
 * the limits on where those links may lead. Inputs written into the tests cover the edge cases;
 * the ReadCauses tests then run the whole load, once on the folder named by LINTOR_DATA_DIR and
 * once on a folder that does not exist. Parsers fill a ReferenceTables passed in and report
 * trouble through a string, so a test inspects both after the call.
 */
#include "lintor/session/reference_tables.h"

#include "common/text_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lintor {
namespace {

namespace fs = std::filesystem;

// The first case shows the loose reading: the comment row takes no entry, "udi " matches despite
// its case and trailing blank, and three rows fill entries 0 to 2. The expected fourth value, 1,
// is the UDI that an unfilled entry keeps.
TEST(SupplementaryBearer, ReadsNameAndBearerPairs) {
    struct Case {
        const char* file;
        bool ok;
        // Compared from index 0 for as many values as are given; later entries are not looked at.
        std::vector<int> first;  // expected leading entries
    };
    const Case cases[] = {
        {"' bearer of each row\r\nM.S.N., SPEECH\r\nSubAddress, udi \r\nCall Hold,Speech\r\n", true, {0, 1, 0, 1}},
        // An empty first item is skipped alone: the next item is the name.
        {",Call Hold, SPEECH\r\nX, UDI\r\n", true, {0, 1, 1}},
        // A comment with a comma: what follows the comma is read as a name.
        {"'note, x\r\nA, SPEECH\r\n", false, {}},
        {"A, DATA\r\n", false, {}},
        {"A\r\n", false, {}},  // a name without its bearer word
        {"A, UDI\r\n", true, {1, 1}},  // rows it does not hold stay UDI
    };
    for (const Case& c : cases) {
        ReferenceTables t;
        std::string error;
        EXPECT_EQ(ParseSupplementaryBearer(c.file, t, &error), c.ok) << c.file;
        // On a refusal only the message counts. The table's contents after a failed parse are not
        // checked, so nothing here promises that they are unchanged.
        if (!c.ok) {
            EXPECT_NE(error.find("error 100"), std::string::npos) << error;
            continue;
        }
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(t.SupplementaryBearer[i], c.first[i]) << c.file;
    }
}

TEST(ReferenceTables, LinesPastATableAreIgnored) {
    std::string rows, lines;
    // 400 lines are meant to overrun the tables. If a capacity is raised to 400 or more, raise
    // this number too, or the test no longer reaches past the end.
    for (int i = 0; i < 400; ++i) {
        rows += "row" + std::to_string(i) + ", SPEECH\r\n";
        lines += "line " + std::to_string(i) + "\r\n";
    }
    ReferenceTables t;
    std::string error;
    EXPECT_TRUE(ParseSupplementaryBearer(rows, t, &error));
    // The last slot must hold SPEECH, because an unfilled slot would hold UDI and so show that
    // reading stopped early.
    EXPECT_EQ(t.SupplementaryBearer[kSupplementaryBearerCapacity - 1], kBearerSpeech);
    EXPECT_TRUE(ParseBearerNames(lines, t, &error));
    EXPECT_EQ(t.BearerNameCount, kBearerNameCapacity);
    EXPECT_EQ(t.BearerNames[100], "line 100");
    EXPECT_TRUE(ParseFrameTips(lines, t, &error));
    EXPECT_EQ(t.FrameTips[0], "");
    EXPECT_EQ(t.FrameTips[1], "line 0");
    EXPECT_EQ(t.FrameTips[100], "line 99");
}

// A table that holds nothing, or bytes that are no text, is refused with
// what is wrong: the program would otherwise start with empty names and tips.
TEST(ReferenceTables, AnEmptyOrUnreadableTableIsRefused) {
    using Parser = bool (*)(std::string_view, ReferenceTables&, std::string*);
    // The three parsers share one signature, so each bad file below runs through each of them and
    // must give the same kind of message.
    const std::pair<const char*, Parser> parsers[] = {
        {"supbearer", ParseSupplementaryBearer}, {"names", ParseBearerNames}, {"tips", ParseFrameTips}};
    // The binary case passes its length, 18, because the text contains zero bytes that would
    // otherwise end it: 8 for the first line, 4 up to "ELF", 3 more and 3 zeros. The literal is
    // split after \x7F since the E that follows is a hex digit and would join the escape.
    const struct {
        const char* name;
        std::string file;
        const char* said;
    } cases[] = {
        {"empty", "", "the file holds no "},
        {"blank lines", "\r\n  \r\n\t\r\n", "the file holds no "},
        {"binary", std::string("A, UDI\r\n\x7F" "ELF\x02\x01\x01\0\0\0", 18), "line 2 is no text"},
        {"a line too long", "A, UDI\r\nB, UDI\r\n" + std::string(256, 'x') + "\r\n", "line 3 is no text"},
    };
    for (const auto& [table, parse] : parsers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(table) + ": " + c.name);
            ReferenceTables t;
            std::string error;
            EXPECT_FALSE(parse(c.file, t, &error));
            // rfind with position 0 finds the text only at the very start, so this tests a prefix.
            // The rest of the message differs by table and is left open.
            EXPECT_EQ(error.rfind(c.said, 0), 0u) << error;
        }
    }
    ReferenceTables t;
    std::string error;
    // A file of comments alone counts as empty for this parser, since a comment gives no row.
    EXPECT_FALSE(ParseSupplementaryBearer("' only a comment\r\n", t, &error));
    EXPECT_EQ(error, "the file holds no supplementary service's bearer");
    // 255 characters is the accepted limit; the 256 in the cases above is the first length
    // refused.
    EXPECT_TRUE(ParseBearerNames(std::string(255, 'x') + "\r\n", t, &error)) << "the longest line is taken";
}

TEST(CauseTexts, TakesTheLinkTextOfEachRow) {
    // The rows cover a plain link, a row without one, a row with two references, a number too
    // large for a 32-bit int, and a row after that one. The last shows that an unusable number
    // does not end the reading.
    const char* page =
        "<tr><th>Ref</th></tr>\r\n"
        "<tr>\r\n<td>Ref #16</td>\r\n<td><a href=\"causes.htm#c16\">Normal call clearing</a></td>\r\n</tr>\r\n"
        "<tr>\r\n<td>Ref #17</td>\r\n<td>no link</td>\r\n  </tr>  \r\n"
        "<tr>\r\n<td>Ref #18</td>\r\n<td>Ref #19</td>\r\n<td><a href=\"x\">No user responding</a></td>\r\n</tr>\r\n"
        "<tr>\r\n<td>Ref #99999999999</td>\r\n<td><a href=\"x\">too far</a></td>\r\n</tr>\r\n"
        "<tr>\r\n<td>Ref #300</td>\r\n<td><a href=\"x\">last one</a></td>\r\n</tr>\r\n";
    ReferenceTables t;
    ParseCauseTexts(page, t);
    EXPECT_EQ(t.CauseTexts[16], "Normal call clearing");
    // Row 17 has no link and must stay empty rather than borrow the link of row 18.
    EXPECT_EQ(t.CauseTexts[17], "");
    EXPECT_EQ(t.CauseTexts[18], "No user responding");  // the later ">Ref #" is passed over
    EXPECT_EQ(t.CauseTexts[19], "");
    EXPECT_EQ(t.CauseTexts[300], "last one");
}

TEST(ErrorText, FormatsKnownAndUnknownCauses) {
    CauseTextTable texts;
    texts[16] = "Normal call clearing";
    texts[31] = "Normal, unspecified";
    // A text of blanks alone is treated like a missing one, so cause 40 below gets the unknown
    // wording.
    texts[40] = "   ";
    // The place before the number holds either a space or the minus sign, hence "Error 16" but
    // "Error-1". Negative, zero and out-of-table numbers must all give the unknown wording instead
    // of reading outside the table.
    const std::pair<long long, const char*> cases[] = {
        {16, "Error 16 : Normal call clearing {Click for more Assistance}"},
        {31, "Error 31 : Normal, unspecified {Click for more Assistance}"},
        {-1, "Error-1 : ** Unknown Message ** {Click for more Assistance}"},
        {40, "Error 40 : ** Unknown Message ** {Click for more Assistance}"},
        {301, "Error 301 : ** Unknown Message ** {Click for more Assistance}"},
        {0, "Error 0 : ** Unknown Message ** {Click for more Assistance}"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(ErrorText(n, texts), text) << n;
}

TEST(FindHelpLink, FindsTheRowOfExactlyThatReference) {
    // Row 303 stands before row 30 on purpose: a search that matched only the leading digits would
    // answer 30, or 3, with the link of 303.
    const char* page =
        "<tr>\r\n<td>Ref #303</td>\r\n<td><a href=\"main.htm#r303\">Status</a></td>\r\n</tr>\r\n"
        "<tr>\r\n<td>Ref #30</td>\r\n</tr>\r\n"
        "<tr>\r\n<td>Ref #31</td>\r\n<td><a href=\"services.htm#s31\">C.C.N.R.</a></td>\r\n</tr>\r\n";
    EXPECT_EQ(FindHelpLink(page, 303), "main.htm#r303");
    EXPECT_EQ(FindHelpLink(page, 30), std::nullopt);  // its row has no link
    EXPECT_EQ(FindHelpLink(page, 31), "services.htm#s31");
    EXPECT_EQ(FindHelpLink(page, 3), std::nullopt);
}

class HelpFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folders.
        root_ = fs::temp_directory_path() / ("lintor_help_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "webpages" / "sub");
        fs::create_directories(root_ / "outside");
        // A link inside the web folder that leads out of it: "escape/x.htm" looks harmless as
        // text, so refusing it requires following symbolic links.
        fs::create_symlink(root_ / "outside", root_ / "webpages" / "escape");
    }
    // remove_all deletes a symbolic link itself and does not go through it.
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

// SetUp creates folders but no pages, so these results also show that a link is resolved without
// its page having to exist.
TEST_F(HelpFolder, FollowsOnlyLinksInsideTheWebPages) {
    const std::string web = (root_ / "webpages").string();
    auto t = ResolveHelpLink(web, "causes.htm#c16");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->path, (root_ / "webpages" / "causes.htm").string());
    EXPECT_EQ(t->fragment, "c16");
    // Backslashes count as separators, and ".." is accepted as long as the path ends inside the
    // folder. The refused "sub/../.." goes one step further up and leaves it.
    ASSERT_TRUE(ResolveHelpLink(web, "sub\\..\\main.htm"));
    EXPECT_EQ(ResolveHelpLink(web + "/", "sub/page.htm")->path, (root_ / "webpages" / "sub" / "page.htm").string());
    for (const char* link : {"../outside/x.htm", "..\\outside\\x.htm", "/etc/passwd", "http://example.com/",
                             "file:///etc/passwd", "javascript:alert(1)", "escape/x.htm", "", "#top", "sub/../.."})
        EXPECT_FALSE(ResolveHelpLink(web, link)) << link;
}

TEST(ReadCauses, ReadsTheShippedTables) {
    std::string error;
    auto t = readcauses(LINTOR_DATA_DIR, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->SupplementaryBearer[0], kBearerSpeech);
    EXPECT_EQ(t->SupplementaryBearer[1], kBearerUdi);  // SubAddress
    EXPECT_EQ(t->BearerNames[1], "Speech");
    EXPECT_EQ(t->BearerNameCount, 29);
    EXPECT_FALSE(t->FrameTips[1].empty());
    EXPECT_EQ(t->CauseTexts[16], "Normal call clearing");
    EXPECT_EQ(t->CauseTexts[31], "Normal, unspecified");
    EXPECT_EQ(t->CauseTexts[259], "Not tested");
    // LINTOR_DATA_DIR is joined to the path by the compiler, so it must be defined as a string
    // literal.
    auto index = ReadFileBytes(LINTOR_DATA_DIR "/webpages/HTML_HELP_REF.htm");
    ASSERT_TRUE(index);
    for (int ref : {0, 39, 100, 101, 112, 200, 206, 300, 303, 307, 310, 322, 400, 401, 999})
        EXPECT_TRUE(FindHelpLink(*index, ref)) << ref;
}

TEST(ReadCauses, NamesTheMissingFile) {
    std::string error;
    EXPECT_FALSE(readcauses("/nonexistent", &error));
    // Other tables are absent from that folder as well; the message has to name this one.
    EXPECT_NE(error.find("supbearer.Dat"), std::string::npos) << error;
}

}  // namespace
}  // namespace lintor
