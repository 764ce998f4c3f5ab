/*
 * Exercises how pattern files are numbered and named, the index that lists them, and the text that
 * carries one pattern's page choices. The index tests work on real files in a folder that the
 * fixture makes anew for each test; the rest need no disk. Chosen and kHandWritten are two sides
 * of one set of choices: composing the first must give the second, and applying the second must
 * give the first back. The damaged texts are cut or altered from kHandWritten, so a change of
 * layout has to reach both sides.
 */
#include "lintor/runs/auto_patterns.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text_input.h"
#include "platform/replace_file.h"
#include "testing/files/file_size_limit.h"

namespace lintor::patterns {
namespace {

namespace fs = std::filesystem;

PatternEntry Named(const std::string& file) { return {"t", "d", "", file}; }

std::string Slurp(const fs::path& p) { return ReadFileBytes(p.string()).value_or(""); }

class PatternFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("auto_patterns_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Index() const { return (dir_ / kIndexFileName).string(); }
    fs::path dir_;
};

TEST(PatternNumbers, TheLowestFreeNumberWhateverTheCaseAndNonPatternNames) {
    struct Case {
        std::vector<std::string> listed;
        int next;
    };
    // The answer is the lowest gap, not one past the highest: 1, 2 and 4 give 3, and once 3 is
    // listed too the answer is 5. The digits are hexadecimal, so Auto000A holds 10 and a full run
    // from 1 to 10 gives 11. In the last case Auto02x1 holds 2 and Auto-003 holds nothing, which
    // leaves 3 free.
    const std::vector<Case> cases{
        {{}, 1},
        {{"Auto0001.dat", "Auto0002.dat", "auto0004.dat"}, 3},
        {{"Auto0001.dat", "Auto0002.dat", "auto0004.dat", "Auto0003.dat"}, 5},
        {{"Mine0001.dat", "x.dat"}, 1},
        {{"AUTO0001.DAT", "Auto000A.dat", "Auto0002.dat", "Auto0003.dat", "Auto0004.dat", "Auto0005.dat",
          "Auto0006.dat", "Auto0007.dat", "Auto0008.dat", "Auto0009.dat"},
         11},
        // Lower case digits count; a name's number ends at its first other character.
        {{"Auto0001.dat", "auto000b.dat", "Auto02x1.dat", "Auto-003.dat"}, 3},
    };
    for (const Case& c : cases) {
        std::vector<PatternEntry> entries;
        for (const std::string& f : c.listed) entries.push_back(Named(f));
        EXPECT_EQ(NextPatternNumber(entries), c.next) << c.listed.size();
    }
    EXPECT_EQ(PatternFileName(3), "Auto0003.dat");
    EXPECT_EQ(PatternFileName(10), "Auto000A.dat");
    EXPECT_EQ(PatternFileName(0x1F2E), "Auto1F2E.dat");
}

TEST(PatternNames, NamesThatCouldLeaveTheFolderAreRefused) {
    // Two dots in a row are refused even inside a name, as in x..dat, while a single leading dot
    // or a space is allowed.
    for (const char* bad : {"", "../Default.dat", "a/b.dat", "..", "dat\\x.dat", "/etc/passwd", "x..dat"})
        EXPECT_FALSE(SafePatternFileName(bad)) << bad;
    for (const char* good : {"Auto0001.dat", "my pattern.dat", ".hidden"}) EXPECT_TRUE(SafePatternFileName(good)) << good;
}

TEST_F(PatternFolder, TheIndexKeepsFiveLinesAPatternAndSkipsAnUnfinishedOne) {
    const std::vector<PatternEntry> entries{{"Line A, first", "17/12/2026 10:00:00", "*#", "Auto0001.dat"},
                                            {"Caf\u00e9", "17/12/2026 10:01:00", "", "Auto0002.dat"}};
    // The result is true only when the write failed, so success is the false case.
    ASSERT_FALSE(WriteIndex(Index(), entries));
    const std::string bytes = Slurp(Index());
    // 65 characters are the four lines with their line ends, 15 + 21 + 4 + 14 = 54, and the first
    // 11 dashes of the separator.
    EXPECT_EQ(bytes.substr(0, 65), "Line A, first\r\n17/12/2026 10:00:00\r\n*#\r\nAuto0001.dat\r\n" +
                                       std::string(11, '-'));
    EXPECT_NE(bytes.find("Caf\xE9\r\n"), std::string::npos);  // Windows-1252 on disk
    EXPECT_NE(bytes.find("\r\n" + std::string(kSeparatorLength, '-') + "\r\n"), std::string::npos);

    IndexRead read = ReadIndex(Index());
    EXPECT_TRUE(read.replaceable);
    EXPECT_EQ(read.entries, entries);

    // Cut inside the second pattern: the first stays.
    platform::ReplaceFile(Index(), bytes.substr(0, bytes.size() - 90));
    read = ReadIndex(Index());
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0], entries[0]);
}

TEST_F(PatternFolder, AMissingIndexIsEmptyButAnUnreadableOneMustNotBeReplaced) {
    IndexRead missing = ReadIndex(Index());
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_TRUE(missing.replaceable);

    // Something exists under the name but cannot be read, so writing over it could lose patterns;
    // replaceable is what tells the caller.
    fs::create_directories(Index());  // a folder where the index should be
    IndexRead unreadable = ReadIndex(Index());
    EXPECT_TRUE(unreadable.entries.empty());
    EXPECT_FALSE(unreadable.replaceable);
    EXPECT_NE(unreadable.why.find(kIndexFileName), std::string::npos);
}

TEST_F(PatternFolder, AFailedIndexWriteLeavesTheOldIndexWhole) {
    std::vector<PatternEntry> entries{{"old", "d", "", "Auto0001.dat"}};
    ASSERT_FALSE(WriteIndex(Index(), entries));
    const std::string before = Slurp(Index());
    for (int i = 0; i < 50; ++i) entries.push_back({"a much longer list of patterns", "d", "", PatternFileName(i + 2)});
    {
        // Ten bytes more than the old index is far too little for the new one, so the write breaks
        // off. The block ends the limit before the folder is examined.
        testing_files::FileSizeLimit limit(before.size() + 10);
        EXPECT_TRUE(WriteIndex(Index(), entries));
    }
    EXPECT_EQ(Slurp(Index()), before);
    // One entry means that the failed write left no partial file beside the index.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

report::ReportPages Chosen() {
    report::ReportPages p;
    // The ticks are the ones in the first rows of kHandWritten: bearer 2 is the only 0 of row one,
    // and the 24 supplementary boxes spread over three rows of 2, 11 and 11, so box 23 is the very
    // last.
    p.services.bearer[0].checked = p.services.bearer[1].checked = p.services.bearer[3].checked =
        p.services.bearer[4].checked = true;
    p.services.tele[10].checked = true;
    p.services.supplementary[1].checked = p.services.supplementary[2].checked = true;
    p.services.supplementary[23].checked = true;
    // The slider and the text say the same time: 95 is 1 * 60 + 35.
    p.bert.userTimeSlider = 95;
    p.bert.userTime = "01:35";
    p.bert.combos[0].selected = 3;
    p.bert.combos[1].selected = 2;
    p.bert.combos[2].selected = 0;
    p.bert.combos[3].selected = 0;
    p.bert.combos[4].selected = 2;
    p.bert.userPattern = "0101";
    p.bert.destination = "B2 = 0123";
    return p;
}

// The layout, written out by hand.
const std::string kHandWritten =
    " 1 , 1 , 0 , 1 , 1 \r\n"
    " 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 1 \r\n"
    " 0 , 1 \r\n"
    " 1 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 \r\n"
    " 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 0 , 1 \r\n"
    "Bit Error Test User Time Slider,  95 \r\n"
    "Bit Error Test User Time, 01:35\r\n"
    "Bit Error Test Test Time, User Entry\r\n"
    "Bit Error Test Outgoing Channel,  Bx\r\n"
    "Bit Error Test Bearer, 64Kb/s\r\n"
    "Bit Error Test Pattern, User Entry\r\n"
    "Bit Error Test Loops, All\r\n"
    "User Bit Pattern, 0101\r\n"
    "Bit Error Test Destination Number, B2 = 0123\r\n";

TEST(PatternFile, WrittenInTheLayoutAndAppliedBack) {
    const report::ReportPages chosen = Chosen();
    EXPECT_EQ(ComposePatternFile(chosen), kHandWritten);
    report::ReportPages applied;
    ApplyOutcome outcome = ApplyPatternFile(kHandWritten, applied);
    EXPECT_TRUE(outcome.whole) << outcome.stoppedAt;
    EXPECT_EQ(applied.services, chosen.services);
    EXPECT_EQ(applied.bert, chosen.bert);
}

TEST(PatternFile, ValuesUpToABadOrMissingOneStayApplied) {
    struct Case {
        std::string file;
        std::string stoppedAt;
        int lastCombo;  // the last choice applied, -1 none
    };
    // The text to replace must occur in kHandWritten; otherwise find gives npos and replace
    // throws.
    auto replaced = [](std::string from, std::string to) {
        std::string f = kHandWritten;
        f.replace(f.find(from), from.size(), to);
        return f;
    };
    // The values are applied in file order, so the place of the damage decides what is kept. The
    // bad bearer is choice 2, which leaves 1 as the last applied; the bad slider comes before all
    // five choices, hence -1; the bad user pattern comes after them, hence 4. The first 30
    // characters hold the 21 of the bearer row and 9 of the teleservice row.
    const std::vector<Case> cases{
        {replaced("Bearer, 64Kb/s", "Bearer, 56Kb/s"), "choice \"Bearer\" cannot be \"56Kb/s\"", 1},
        {kHandWritten.substr(0, kHandWritten.find("Bit Error Test Pattern")), "ends before the bit error test choice \"Pattern\"", 2},
        {replaced("Slider,  95", "Slider,  0"), "user time slider cannot be", -1},
        {replaced("User Bit Pattern, 0101", "User Bit Pattern, 0102"), "user bit pattern", 4},
        {kHandWritten.substr(0, 30), "ends before the teleservice tick box", -1},
    };
    for (const Case& c : cases) {
        report::ReportPages pages;
        ApplyOutcome outcome = ApplyPatternFile(c.file, pages);
        EXPECT_FALSE(outcome.whole);
        EXPECT_NE(outcome.stoppedAt.find(c.stoppedAt), std::string::npos) << outcome.stoppedAt;
        EXPECT_TRUE(pages.services.bearer[0].checked);
        EXPECT_FALSE(pages.services.bearer[2].checked);
        const report::ReportPages chosen = Chosen();
        const report::BertPage fresh;
        for (int k = 0; k < report::kBertComboCount; ++k)
            EXPECT_EQ(pages.bert.combos[k].selected,
                      (k <= c.lastCombo ? chosen.bert.combos[k] : fresh.combos[k]).selected)
                << c.stoppedAt << " " << k;
    }
}

}  // namespace
}  // namespace lintor::patterns
