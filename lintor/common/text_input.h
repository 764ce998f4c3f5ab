#pragma once
// Reading and writing the program's own text files: whole lines, comma
// separated fields with optional double quotes, and numbers that carry a
// leading blank or minus sign.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintor {

// A read position over the bytes of one text file. Lines end with CR LF, LF
// or a lone CR.
class TextCursor {
public:
    explicit TextCursor(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    // The rest of the current line; nullopt at the end of the file.
    std::optional<std::string> ReadLine();
    // One field: blanks around it are dropped; a field that begins with a
    // double quote runs to the next one (what follows up to the delimiter is
    // skipped); otherwise it ends at a comma or a line end, which is
    // consumed. An empty line is one empty field. nullopt at the end.
    std::optional<std::string> ReadField();

private:
    bool AtLineEnd() const;
    void SkipLineEnd();
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The fields of one line, by the rules of TextCursor::ReadField.
std::vector<std::string> SplitFields(std::string_view line);

// The whole lines of a file (an empty file has none; a final line end does
// not start another line).
std::vector<std::string> SplitLines(std::string_view bytes);

// The leading numeric part of a text, blanks anywhere ignored: an optional
// sign, digits, a decimal point and digits, an exponent. No number reads 0.
double LeadingNumber(std::string_view text);

// A whole number as the program writes it: a blank before non-negative
// numbers ("-1", " 16").
std::string SignedText(long long n);
// SignedText with a trailing blank: the padded integer of the report lines.
std::string PaddedInt(long long n);
// A number without blanks ("16", "3.5").
std::string TrimNumber(double n);

std::string TrimBlanks(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::string& path);

}  // namespace lintor
