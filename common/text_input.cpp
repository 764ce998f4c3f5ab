/*
 * Cuts the bytes of a text into lines, fields and numbers, formats numbers back to text, and words
 * the reasons why a file could not be read or written. TextCursor does the cutting: its read calls
 * move one shared position forward and count lines, so ReadLine and ReadField may be mixed on one
 * cursor. SplitFields and SplitLines are loops over a cursor of their own. The cursor only views
 * its bytes, which must outlive it, while the strings it returns are copies.
 */
#include "common/text_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/regular_file.h"

namespace lintor {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Line ends in a text: LF, CR LF or a lone CR each count once.
std::size_t LineEndsIn(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR directly before an LF is passed over and the LF counted, so "a\r\nb\rc" gives 2.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++count;
    }
    return count;
}

}  // namespace

// The end of the bytes counts as a line end too; testing it first keeps the index in range for the
// loops that rely on this.
bool TextCursor::AtLineEnd() const { return AtEnd() || IsLineEnd(bytes_[pos_]); }

void TextCursor::SkipLineEnd() {
    if (AtEnd()) return;
    if (bytes_[pos_] == '\r') {
        ++pos_;
        if (!AtEnd() && bytes_[pos_] == '\n') ++pos_;
        ++line_;
    } else if (bytes_[pos_] == '\n') {
        ++pos_;
        ++line_;
    }
}

std::optional<std::string> TextCursor::ReadLine() {
    if (AtEnd()) return std::nullopt;
    std::size_t start = pos_;
    while (!AtLineEnd()) ++pos_;
    std::string line(bytes_.substr(start, pos_ - start));
    SkipLineEnd();
    return line;
}

std::optional<std::string> TextCursor::ReadField() {
    if (AtEnd()) return std::nullopt;
    while (!AtLineEnd() && IsBlank(bytes_[pos_])) ++pos_;
    std::string field;
    if (!AtLineEnd() && bytes_[pos_] == '"') {
        // A quote cannot be escaped: the next one closes the field, and without one the field runs
        // to the end of all the bytes, across line ends.
        std::size_t close = bytes_.find('"', pos_ + 1);
        std::size_t end = close == std::string_view::npos ? bytes_.size() : close;
        field.assign(bytes_.substr(pos_ + 1, end - pos_ - 1));
        // Line ends inside the quotes never reach SkipLineEnd, so they are counted here to keep
        // LineNumber right.
        line_ += LineEndsIn(field);
        pos_ = close == std::string_view::npos ? bytes_.size() : close + 1;
        while (!AtLineEnd() && bytes_[pos_] != ',') ++pos_;
    } else {
        std::size_t start = pos_;
        while (!AtLineEnd() && bytes_[pos_] != ',') ++pos_;
        field = TrimBlanks(bytes_.substr(start, pos_ - start));
    }
    // Only one delimiter is consumed. With "a," before a line end, the next call reads an empty
    // field and takes the line end with it.
    if (!AtEnd() && bytes_[pos_] == ',')
        ++pos_;
    else
        SkipLineEnd();
    return field;
}

std::vector<std::string> SplitFields(std::string_view line, std::size_t maxFields) {
    std::vector<std::string> fields;
    TextCursor cursor(line);
    // A cursor over no bytes gives nullopt at once, but an empty line must count as one empty
    // field.
    if (line.empty()) return {std::string()};
    while (fields.size() < maxFields) {
        auto f = cursor.ReadField();
        if (!f) break;
        fields.push_back(std::move(*f));
    }
    // "a," ends in an empty last field, as a comma before the line end does.
    if (cursor.AtEnd() && line.back() == ',' && fields.size() < maxFields) fields.emplace_back();
    return fields;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    TextCursor cursor(bytes);
    while (auto line = cursor.ReadLine()) lines.push_back(std::move(*line));
    return lines;
}

double LeadingNumber(std::string_view text) {
    std::string compact;
    for (char c : text)
        if (!IsBlank(c)) compact += c;
    std::size_t i = 0;
    std::string number;
    if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) number += compact[i++];
    std::size_t digits = 0;
    while (i < compact.size() && std::isdigit(static_cast<unsigned char>(compact[i]))) number += compact[i++], ++digits;
    if (i < compact.size() && compact[i] == '.') {
        number += compact[i++];
        while (i < compact.size() && std::isdigit(static_cast<unsigned char>(compact[i]))) number += compact[i++], ++digits;
    }
    // A sign or a point alone is no number, so "-" and "." give 0 here.
    if (digits == 0) return 0.0;
    if (i < compact.size() && (compact[i] == 'e' || compact[i] == 'E')) {
        std::size_t j = i + 1;
        // The exponent is collected apart and joined only if it has digits: "1e3x" becomes "1e3"
        // and reads 1000, "7e" stays "7".
        std::string exponent = "e";
        if (j < compact.size() && (compact[j] == '+' || compact[j] == '-')) exponent += compact[j++];
        std::size_t expDigits = 0;
        while (j < compact.size() && std::isdigit(static_cast<unsigned char>(compact[j]))) exponent += compact[j++], ++expDigits;
        if (expDigits > 0) number += exponent;
    }
    double value = std::strtod(number.c_str(), nullptr);
    // A number too large for a double, such as "1e999", comes back from strtod as infinity and
    // reads 0 as well.
    return std::isfinite(value) ? value : 0.0;
}

std::string SignedText(long long n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

std::string PaddedInt(long long n) { return SignedText(n) + " "; }

std::string TrimNumber(double n) {
    std::ostringstream out;
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3; from 1e15 up
    // the stream changes to exponent form.
    out.precision(15);
    out << n;
    return out.str();
}

bool IsTextByte(char c) {
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kDelete = 0x7F;
    // Unsigned, so that bytes from 0x80 up compare as large values and pass even where char is
    // signed.
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= kFirstPrintable || c == '\t') && byte != kDelete;
}

bool IsText(std::string_view text) { return std::all_of(text.begin(), text.end(), IsTextByte); }

std::string TrimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ToUpperAscii(text.substr(0, prefix.size())) == ToUpperAscii(prefix);
}

std::string FileRefusalText(platform::FileReadError error, std::size_t limit) {
    // errno is read here, so call this before another library call can change it after the failed
    // open.
    return error == platform::FileReadError::CannotOpen ? std::strerror(errno)
           : error == platform::FileReadError::TooLarge ? "larger than " + std::to_string(limit) + " bytes"
                                                        : std::string(platform::FileReadErrorText(error));
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::string* why, std::size_t limit) {
    platform::FileReadError error{};
    auto bytes = platform::ReadRegularFile(path, limit, &error);
    if (!bytes && why != nullptr) *why = FileRefusalText(error, limit);
    return bytes;
}

std::string CannotReadText(const std::string& path, const std::string& why) {
    return "cannot read " + path + ": " + why;
}

std::string WriteRefusalText(const std::string& path, std::error_code error) {
    // Looks at the path again after the failed write; with SIZE_MAX as the limit, size is no
    // ground for refusal.
    if (platform::CheckRegularFile(path, SIZE_MAX) == platform::FileReadError::NotRegularFile)
        return std::string(platform::FileReadErrorText(platform::FileReadError::NotRegularFile));
    return error.message();
}

std::string CannotWriteText(const std::string& path, const std::string& why) {
    return "cannot write " + path + ": " + why;
}

}  // namespace lintor
