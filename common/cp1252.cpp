/*
 * Converts whole strings between Windows-1252 bytes and UTF-8, one character at a time. Both
 * directions share one table for the bytes 0x80 to 0x9F: decoding indexes it by byte, encoding
 * searches it for the code point. Outside that range a byte and its code point have the same
 * value.
 */
#include "common/cp1252.h"

#include <array>
#include <cstdint>

namespace lintor {

namespace {

// Code points of bytes 0x80..0x9F; the undefined ones keep their C1 value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
constexpr unsigned kHighFirst = 0x80;
constexpr unsigned kHighLast = 0x9F;

// Stops at three-byte sequences, which is enough because the table's highest code point is 0x2122.
// The euro sign 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points 0x80 to 0x9F must go through the table as well: 0x81 is in it and keeps its value,
// while 0x80 is not and gives -1.
int ToByte(char32_t c) {
    if (c < kHighFirst || (c > kHighLast && c <= 0xFF)) return static_cast<int>(c);
    for (unsigned i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<int>(kHighFirst + i);
    return -1;
}

// Decodes one UTF-8 sequence at `pos`; returns its length, 0 when malformed.
std::size_t DecodeUtf8(std::string_view s, std::size_t pos, char32_t& c) {
    // `c` may hold a half-built value when 0 is returned, so the caller checks the length before
    // using it. `pos` must lie inside `s`.
    const auto b0 = static_cast<std::uint8_t>(s[pos]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || pos + len > s.size()) return 0;
    c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<std::uint8_t>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return len;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        AppendUtf8(out, b >= kHighFirst && b <= kHighLast ? kHighControls[b - kHighFirst] : char32_t{b});
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = 0;
        std::size_t len = DecodeUtf8(text, pos, c);
        if (len == 0) {
            // Copies one byte and decodes afresh from the next, so the loop moves on even in
            // broken text, and a lone 0xE9 comes out as 0xE9.
            out += text[pos++];
            continue;
        }
        int b = ToByte(c);
        out += b < 0 ? kUnmappable : static_cast<char>(b);
        pos += len;
    }
    return out;
}

}  // namespace lintor
