#include "common/defaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lintor {
namespace {

// The eleven lines hold 5+6+5+5+5+5+4+2+1+1+1 = 40 items. A changed count here would move the COM
// line and break the line numbers expected further down.
const char* const kEnableLines =
    "1,1,1,0,1\r\n"
    "1,0,0,0,0,0\r\n"
    "0,0,0,0,0\r\n"
    "1,1,1,1,1\r\n"
    "1,1,0,0,0\r\n"
    "0,0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "1,1\r\n"
    "0\r\n"
    "0\r\n"
    "1\r\n";

// The COM line gets its CR LF here, while `limits` must bring its own line ends.
std::string File(const std::string& comLine, const std::string& limits = "20\r\n90\r\n30\r\n45\r\n-3.5\r\n3.5 dB\r\n") {
    return "0891234567\r\n" + std::string(kEnableLines) + comLine + "\r\n" + limits;
}

TEST(Defaults, ReadsEveryValue) {
    std::string error;
    auto d = ParseDefaults(File("com3:"), &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->SpeechNumber, "0891234567");
    EXPECT_EQ(d->ServiceDefaults[0], "1");
    // Items are numbered across line ends: index 3 is the fourth item of the first line, index 5
    // the first item of the second line, and index 39 the single item of the last one.
    EXPECT_EQ(d->ServiceDefaults[3], "0");
    EXPECT_EQ(d->ServiceDefaults[5], "1");  // telephony
    EXPECT_EQ(d->ServiceDefaults[39], "1");
    EXPECT_EQ(d->ComPort, 3);
    EXPECT_FLOAT_EQ(d->UBusLow, 20);
    EXPECT_FLOAT_EQ(d->UBusHigh, 90);
    EXPECT_FLOAT_EQ(d->SBusLow, 30);
    EXPECT_FLOAT_EQ(d->SBusHigh, 45);
    EXPECT_FLOAT_EQ(d->LevelLow, -3.5f);
    EXPECT_FLOAT_EQ(d->LevelHigh, 3.5f);  // a unit after the number is ignored
}

TEST(Defaults, ComLineRules) {
    const std::pair<const char*, int> cases[] = {
        {"com12:", 12}, {"COM3", 3},       {"Com 4 :", 4}, {"com255:", 255},
        {"com2.5:", 2}, {"com3.5:", 4},  // rounded half to even
    };
    // The letters' case, blanks around the number and a missing colon make no difference to the
    // port that is read.
    for (const auto& [line, port] : cases) {
        std::string error;
        auto d = ParseDefaults(File(line), &error);
        ASSERT_TRUE(d) << line << ": " << error;
        EXPECT_EQ(d->ComPort, port) << line;
    }
}

TEST(Defaults, ItemsMayBeSpreadAndQuoted) {
    // 40 items on two lines, some quoted.
    std::string items = "\"1\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\"0M\"\r\n";
    // Adds items 20 to 39 as a second line. Item 20 gets no comma before it because it starts the
    // line, and item 39 is "1" so that a count that is off by one shows in the check of the last
    // item.
    for (int i = 20; i < kServiceCount; ++i) items += (i == 20 ? "" : ",") + std::string(i == 39 ? "1" : "0");
    std::string error;
    auto d = ParseDefaults("123\r\n" + items + "\r\ncom1:\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->ServiceDefaults[0], "1");
    EXPECT_EQ(d->ServiceDefaults[19], "0M");
    EXPECT_EQ(d->ServiceDefaults[39], "1");
    EXPECT_EQ(d->ComPort, 1);
    EXPECT_FLOAT_EQ(d->LevelHigh, 6);
}

TEST(Defaults, AFileThatEndsEarlyIsRefused) {
    const std::string full = File("com1:");
    // The cuts leave nothing at all, the speech number line alone (10 digits and CR LF are 12
    // bytes), a stop in the middle of the third line of enables, and a text without its last
    // limit, whose line is 8 bytes long.
    for (std::size_t cut : {std::size_t{0}, std::size_t{12}, std::size_t{40}, full.size() - 9}) {
        std::string error;
        EXPECT_FALSE(ParseDefaults(full.substr(0, cut), &error)) << cut;
        EXPECT_TRUE(error.find("ends") != std::string::npos || error == "the file is empty") << error;
    }
}

// The shipped file's lines, one to change at a time.
std::vector<std::string> ShippedLines() {
    std::vector<std::string> lines = {"1234"};
    // Splits at each CR LF and steps over both bytes. It relies on the last line of kEnableLines
    // ending in CR LF too, since the result of find() is used without a check for npos.
    for (std::string_view rest = kEnableLines; !rest.empty();) {
        const std::size_t end = rest.find("\r\n");
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    for (const char* line : {"com1:", "70", "110", "32", "42", "-6", "6"}) lines.emplace_back(line);
    return lines;
}

// Puts back the CR LF that ShippedLines() took off, after the last line as well.
std::string Joined(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A line damaged, added or moved never shifts the values after it: the
// reader stops at the first line that does not hold what its place needs,
// and says which line and what was expected there.
TEST(Defaults, ALineThatDoesNotHoldWhatItsPlaceNeedsIsRefusedWithItsNumber) {
    // 200 bytes short of a mebibyte, so that the text stays below that size together with the
    // other lines, which take less than 200 bytes.
    const std::string junk(1024 * 1024 - 200, 'x');
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> damage;
        const char* line;      // the line the error names
        const char* expected;  // what it says was expected there
    };
    auto insert = [](int at, std::string text) {
        return [at, text](std::vector<std::string>& lines) { lines.insert(lines.begin() + at, text); };
    };
    auto replace = [](int at, std::string text) {
        return [at, text](std::vector<std::string>& lines) { lines[static_cast<std::size_t>(at)] = text; };
    };
    const Case cases[] = {
        {"a megabyte line first", insert(0, junk), "line 1: ", "the speech number has at most 24 characters"},
        {"an overlong speech number", replace(0, std::string(25, '1')), "line 1: ",
         "the speech number has at most 24 characters, not 25"},
        {"a speech number with a control byte", replace(0, std::string("12\x01" "4")), "line 1: ",
         "the speech number was expected"},
        {"a short junk line first", insert(0, "hello"), "line 2: ", "a test enable"},
        {"a junk line among the enables", insert(4, junk), "line 5: ", "a test enable"},
        {"an empty line among the enables", insert(6, ""), "line 7: ", "a test enable"},
        {"an enable that is no number", replace(2, "1,1,x,0,0,0"), "line 3: ", "a test enable"},
        {"an enable with an unknown marker", replace(8, "0,1,0Q"), "line 9: ", "a test enable"},
        {"a line of enables too many", insert(11, "0,0,0"), "line 12: ", "the COM port line"},
        {"a junk line before the COM line", insert(12, junk), "line 13: ", "the COM port line"},
        {"a COM line that is no COM line", replace(12, "port 3"), "line 13: ", "the COM port line"},
        {"a COM line without a number", replace(12, "com:"), "line 13: ", "the COM port line"},
        {"a COM number that is no number", replace(12, "comX:"), "line 13: ", "the COM port line"},
        {"COM port 0", replace(12, "com0:"), "line 13: ", "a port number from 1 to 255"},
        {"COM port 256", replace(12, "com256:"), "line 13: ", "a port number from 1 to 255"},
        {"a huge COM number", replace(12, "com99999999:"), "line 13: ", "a port number from 1 to 255"},
        {"junk after the COM number", replace(12, "com1:" + junk), "line 13: ", "the COM port line"},
        {"a junk line among the limits", insert(15, junk), "line 16: ", "the S-bus voltage low"},
        {"a limit that is no number", replace(14, "V"), "line 15: ", "the U-bus voltage high"},
        {"an empty limit line", replace(18, ""), "line 19: ", "the level high"},
        {"a limit line too long", replace(17, "-6 " + std::string(30, 'd')), "line 18: ", "the level low"},
        {"a line after the last", insert(19, "6"), "line 20: ", "nothing after the level high line"},
    };
    std::string error;
    // The undamaged lines have to pass first, or a refusal below might come from the sample and
    // not from the damage.
    ASSERT_TRUE(ParseDefaults(Joined(ShippedLines()), &error)) << "the good file is read: " << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = ShippedLines();
        c.damage(lines);
        error.clear();
        EXPECT_FALSE(ParseDefaults(Joined(lines), &error));
        // rfind with position 0 matches at the very start only, so the message has to begin with
        // the line number. The output is cut to 200 characters in case a message does quote a
        // whole junk line.
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error.substr(0, 200);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error.substr(0, 200);
        EXPECT_LT(error.size(), 300u) << "the message quotes only the start of a line";
    }
}

// The accepted form is one digit, 0 or 1, then an optional M and an optional P in that order, in
// capitals and without blanks. "0MP" passes while "0PM" does not.
TEST(Defaults, AnEnableMayCarryItsLineTypeMarker) {
    for (const char* item : {"0", "1", "0M", "1P", "0MP"}) EXPECT_TRUE(IsTestEnable(item)) << item;
    for (const char* item : {"", "2", "01", "0PM", "M", "0m", "0 M", "0MM", "00"}) EXPECT_FALSE(IsTestEnable(item)) << item;
}

TEST(Defaults, MissingFileIsReported) {
    std::string error;
    EXPECT_FALSE(LoadDefaults("/nonexistent/dat/Default.dat", &error));
    // The message has to carry the path, so that a user can tell which file is missing.
    EXPECT_NE(error.find("/nonexistent/dat/Default.dat"), std::string::npos);
}

// Reads the real data file, whose folder comes from the build as a string literal. The limits are
// checked only for order, low below high, so they may be changed freely; the speech number is
// checked exactly.
TEST(Defaults, TheShippedFileReads) {
    std::string error;
    auto d = LoadDefaults(LINTOR_DATA_DIR "/dat/Default.dat", &error);
    ASSERT_TRUE(d) << error;
    EXPECT_GE(d->ComPort, 1);
    EXPECT_LT(d->UBusLow, d->UBusHigh);
    EXPECT_LT(d->SBusLow, d->SBusHigh);
    EXPECT_LT(d->LevelLow, d->LevelHigh);
    EXPECT_EQ(d->SpeechNumber, "1234");
}

}  // namespace
}  // namespace lintor
