/*
 * Checks the cutting rules of both FormatTextV forms, the one returning a string and the one
 * filling a caller's buffer. Two variadic helpers build the va_list that these forms need, so each
 * test can pass plain arguments.
 */
#include "platform/format_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The attribute sits on a separate declaration because GCC does not accept it on a function
// definition.
std::string Formatted(std::size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Formatted(std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = platform::FormatTextV(size, format, args);
    va_end(args);
    return text;
}

void FormatInto(char* text, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void FormatInto(char* text, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    platform::FormatTextV(text, size, format, args);
    va_end(args);
}

TEST(FormatText, KeepsAtMostOneByteLessThanTheLine) {
    struct Case {
        std::size_t size;
        const char* expected;
    };
    // The whole text has 14 characters: size 15 keeps it all, 14 loses the newline, and 5 keeps
    // four characters.
    const Case cases[] = {
        {64, "COM 3, LEN 17\n"},
        {15, "COM 3, LEN 17\n"},  // exactly fits with its terminator
        {14, "COM 3, LEN 17"},
        {5, "COM "},
        {1, ""},
        {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(c.size, "COM %d, LEN %zu\n", 3, std::size_t{17}), c.expected) << "size " << c.size;
}

TEST(FormatText, LongArgumentsAreCutAtTheTraceLine) {
    const std::string huge(platform::kTraceLineSize * 3, 'x');
    const std::string text = Formatted(platform::kTraceLineSize, "<%s>", huge.c_str());
    ASSERT_EQ(text.size(), platform::kTraceLineSize - 1);
    EXPECT_EQ(text.front(), '<');
    EXPECT_EQ(text.back(), 'x');
}

TEST(FormatText, WritesIntoTheCallersBufferAndLeavesItAloneAtSizeZero) {
    char text[8] = "unused";
    FormatInto(text, 0, "%s", "never");
    EXPECT_STREQ(text, "unused");
    // The full text "42-abcdefgh" needs 12 bytes with its terminator; the buffer of 8 keeps seven
    // characters.
    FormatInto(text, sizeof text, "%d-%s", 42, "abcdefgh");
    EXPECT_STREQ(text, "42-abcd");
}

}  // namespace
