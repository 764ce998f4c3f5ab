/*
 * Pins down the text helpers and the Windows-1252 conversion with fixed inputs and their expected
 * results. Table tests run one function over many rows and print the failing input, while the
 * cursor test is a chain of calls on one TextCursor, where a result depends on where the calls
 * before it stopped.
 */
#include "common/text_input.h"

#include <gtest/gtest.h>

#include "common/cp1252.h"

namespace lintor {
namespace {

struct FieldCase {
    const char* line;
    std::vector<std::string> fields;
};

TEST(SplitFields, FollowsTheCommaAndQuoteRules) {
    // A comma at the end opens one more, empty field. In the row with junk, blanks inside the
    // quotes are kept and the text between the closing quote and the comma is dropped.
    const FieldCase cases[] = {
        {"", {""}},
        {"Layer 1, Pass, ", {"Layer 1", "Pass", ""}},
        {"Connection Point #, 3 , S/T", {"Connection Point #", "3", "S/T"}},
        {"Date,2024-March-5", {"Date", "2024-March-5"}},
        {"a,", {"a", ""}},
        {"Layer 1, Fail, \"Error 31 : Normal, unspecified\"", {"Layer 1", "Fail", "Error 31 : Normal, unspecified"}},
        {"x, \" kept  \"  junk , y", {"x", " kept  ", "y"}},
        {"x, \"unclosed, quote", {"x", "unclosed, quote"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitFields(c.line), c.fields) << c.line;
}

TEST(TextCursor, MixesLinesAndFieldsOverLineEnds) {
    // The text mixes CR LF, a bare LF and a last line with no end; each form must be consumed as
    // one line end.
    TextCursor cursor("first line\r\n1,0,\"a,b\"\r\n\r\n1\nlast");
    EXPECT_EQ(cursor.ReadLine(), "first line");
    EXPECT_EQ(cursor.ReadField(), "1");
    EXPECT_EQ(cursor.ReadField(), "0");
    EXPECT_EQ(cursor.ReadField(), "a,b");
    EXPECT_EQ(cursor.ReadField(), "");  // the empty line
    EXPECT_EQ(cursor.ReadField(), "1");
    EXPECT_EQ(cursor.ReadLine(), "last");
    EXPECT_EQ(cursor.ReadLine(), std::nullopt);
    EXPECT_EQ(cursor.ReadField(), std::nullopt);
}

TEST(LeadingNumber, TakesTheLeadingNumericPart) {
    // Blanks go before parsing, so "1 2 3" reads 123; "7e" has no exponent digits and stays 7.
    const std::pair<const char*, double> cases[] = {
        {"3.5 V", 3.5}, {" 12:", 12}, {"", 0}, {"abc", 0}, {"-1.25", -1.25}, {"1 2 3", 123},
        {"2.10", 2.1},  {"1e3x", 1000}, {"7e", 7}, {".5", 0.5}, {"-", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(text), value) << text;
}

TEST(NumberText, CarriesTheSignPlace) {
    EXPECT_EQ(SignedText(16), " 16");
    EXPECT_EQ(SignedText(-1), "-1");
    EXPECT_EQ(PaddedInt(10), " 10 ");
    EXPECT_EQ(PaddedInt(0), " 0 ");
    EXPECT_EQ(TrimNumber(3.5), "3.5");
    EXPECT_EQ(TrimNumber(16), "16");
}

TEST(Cp1252, RoundTripsEveryByteAndReplacesWhatItCannotHold) {
    std::string all;
    // An int counts here because a one-byte char could not reach 256 to end the loop.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(Cp1252ToUtf8("\xFC"), "\xC3\xBC");      // u umlaut
    EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC 5"), "\x80 5");
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");  // a CJK character
}

}  // namespace
}  // namespace lintor
