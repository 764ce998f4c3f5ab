// What counts as settings when the settings file is looked at at the start:
// every file an earlier version, the settings store or a person may have
// written is settings; random bytes, a binary file, text without keys and
// one huge line are not (they are moved aside, never rewritten).
#include "lintor/desktop/settings_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lintor {
namespace {

// The C++ standard fixes the output of mt19937 for a given seed, so each run tests the same bytes
// and a failure can be repeated. The low eight bits of each number are kept, so NUL and bytes
// above 0x7F can occur too.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST(SettingsText, GoodFilesAreSettingsAndBadOnesAreNot) {
    const struct {
        const char* name;
        std::string bytes;
    } good[] = {
        {"empty", ""},
        {"blank lines", "\n\r\n  \n"},
        {"as the store writes it",
         "[Software]\nVersion=2.04-0\nHWtype=2\n\n[B1%20Numbers]\n1=0301234\n2=\n\n[Parameters]\nToolBar=1\n"},
        {"CR LF line ends", "[Software]\r\nVersion=2.04-0\r\n"},
        {"lone CR line ends", "[Software]\rHWtype=1\r"},
        {"comments", "; written by hand\n# another\n[Software]\nHWtype=1 ; the older generation\n"},
        {"unknown sections and keys", "[Elsewhere]\nsome key = some value\nk=a=b\n[General]\n%U00E9=1\n"},
        {"a section name with blanks", "[B1 Numbers]\n1=0301234\n"},
        {"letters beyond ASCII", "[Parameters]\nName=M\xC3\xBCller\nOld=\xE9t\xE9\n"},
        {"a byte order mark", "\xEF\xBB\xBF[Software]\nHWtype=2\n"},
        {"a stored variant", "[Parameters]\nsize=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x2)\n"},
        {"a value over two lines", "[Parameters]\nlong=first \\\n second part\n"},
        {"a tab and no final line end", "[Parameters]\n\tkey\t=\tvalue"},
        {"the longest line", "[P]\nk=" + std::string(kMaxSettingsLineLength - 2, 'v') + "\n"},
    };
    // The longest good line is "k=" and kMaxSettingsLineLength - 2 letters, which makes exactly
    // kMaxSettingsLineLength bytes without the line feed. The bad table has the same line with one
    // letter more, so the two entries together pin the limit as inclusive.
    for (const auto& c : good) EXPECT_TRUE(IsSettingsText(c.bytes)) << c.name;

    const struct {
        const char* name;
        // Entries with NUL bytes in them give their length, since a string made from a bare
        // literal ends at the first NUL: "[Software]\nHWtype=2\0\n" is 11 + 8 + 2 = 21 bytes.
        // "\x7F" stands apart from "ELF" because a hex escape would take the E as one more digit.
        std::string bytes;
    } bad[] = {
        {"random bytes", RandomBytes(4096, 1)},
        {"a few random bytes", RandomBytes(16, 2)},
        {"the start of a program", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16)},
        {"the start of a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        {"a megabyte line", std::string(1000 * 1000, 'A')},
        {"a megabyte key line", "[P]\nk=" + std::string(1000 * 1000, 'v') + "\n"},
        {"a line one too long", "[P]\nk=" + std::string(kMaxSettingsLineLength - 1, 'v') + "\n"},
        {"text without keys", "Dear Sir,\nplease find the settings attached.\n"},
        {"a section never closed", "[Software\nHWtype=2\n"},
        {"a key without a name", "[Software]\n=2\n"},
        {"a NUL inside", std::string("[Software]\nHWtype=2\0\n", 21)},
        {"UTF-16", std::string("[\0S\0]\0\n\0", 8)},
    };
    for (const auto& c : bad) EXPECT_FALSE(IsSettingsText(c.bytes)) << c.name;
}

}  // namespace
}  // namespace lintor
