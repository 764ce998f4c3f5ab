#pragma once
// Reading and writing the program's own text files: whole lines, comma
// separated fields with optional double quotes, and numbers that carry a
// leading blank or minus sign.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/regular_file.h"

namespace lintor {

// A read position over the bytes of one text file. Lines end with CR LF, LF
// or a lone CR.
class TextCursor {
public:
    explicit TextCursor(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    // The number of the line the read position is on, from 1.
    std::size_t LineNumber() const { return line_; }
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
    std::size_t line_ = 1;
};

// The fields of one line, by the rules of TextCursor::ReadField; at most
// `maxFields` of them (the rest of the line is not looked at).
std::vector<std::string> SplitFields(std::string_view line, std::size_t maxFields = SIZE_MAX);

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

// Text as the program's own files hold it: no control character but a tab
// (and no DEL); bytes of 0x80 and above are Windows-1252 letters.
bool IsTextByte(char c);
bool IsText(std::string_view text);

std::string TrimBlanks(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The largest file of the program's text formats that is read (reports,
// dat/ files, help index pages): far above any real one, which takes a few
// kilobytes, and small enough that a wrong file cannot exhaust memory.
inline constexpr std::size_t kMaxTextFileSize = 1024 * 1024;

// Why the platform layer refused a file of at most `limit` bytes: the
// system's text for errno after CannotOpen, else "not a regular file",
// "larger than <limit> bytes", ...
std::string FileRefusalText(platform::FileReadError error, std::size_t limit);

// Reads a whole regular file of at most `limit` bytes; nullopt when it
// cannot be, with *why set to the reason ("No such file or directory",
// "not a regular file", ...). A folder, FIFO or device is refused at once.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string* why = nullptr,
                                         std::size_t limit = kMaxTextFileSize);
// The loaders' message for a file that ReadFileBytes refused.
std::string CannotReadText(const std::string& path, const std::string& why);

// Why a file could not be written at `path`, given the writer's error: a
// FIFO, device or folder there is "not a regular file", else the system's
// words for the error.
std::string WriteRefusalText(const std::string& path, std::error_code error);
// The message for a file that could not be written.
std::string CannotWriteText(const std::string& path, const std::string& why);

}  // namespace lintor
