/*
 * Reads the text line by line and stops at the first line that breaks a rule. The only state
 * passed from one line to the next is whether the last one ended in a backslash.
 */
#include "lintor/desktop/settings_text.h"


#include "common/text_input.h"

namespace lintor {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCommentMarks = ";#";
constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr char kKeyValueMark = '=';
constexpr char kContinuationMark = '\\';

bool IsSettingsLine(std::string_view line) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || kCommentMarks.find(trimmed.front()) != std::string_view::npos) return true;
    if (trimmed.front() == kSectionOpen) return trimmed.back() == kSectionClose;
    // The first "=" divides the line: "key=" passes with an empty value, while "= 5" fails because
    // only blanks stand before the mark.
    const std::size_t mark = trimmed.find(kKeyValueMark);
    return mark != std::string::npos && !TrimBlanks(std::string_view(trimmed).substr(0, mark)).empty();
}

}  // namespace

bool IsSettingsText(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    bool continued = false;  // the line before ended a value with "\"
    TextCursor cursor(bytes);
    while (const auto line = cursor.ReadLine()) {
        if (line->size() > kMaxSettingsLineLength || !IsText(*line)) return false;
        // A continued line skips only this check of its form; the length and character limits
        // above still hold for it.
        if (!continued && !IsSettingsLine(*line)) return false;
        continued = line->ends_with(kContinuationMark);
    }
    return true;
}

}  // namespace lintor
