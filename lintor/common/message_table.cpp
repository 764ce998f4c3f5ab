/*
 * Turns the bytes of a message file into numbered titles and prompts. ParseMessageTable walks the
 * lines once, with `entry` as the slot being filled, and notes the first bad line of each entry.
 * Only after the whole file is read does UseBuiltInTexts fill the entries that are missing or
 * damaged.
 */
#include "lintor/common/message_table.h"

#include "lintor/common/cp1252.h"
#include "lintor/common/message_table_builtin.h"
#include "lintor/common/text_input.h"

namespace lintor {

namespace {
constexpr char kCommentMark = '\'';
constexpr std::string_view kTitleMark = "TITLE:";
constexpr std::string_view kPromptMark = "PROMPT:";
constexpr std::string_view kPromptLineEnd = "\r\n";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool IsTextLine(std::string_view line) {
    if (line.size() > kMaxMessageLineLength) return false;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, since Cp1252ToUtf8 converts them later.
        if ((byte < kFirstPrintable && c != '\t') || byte == kDelete) return false;
    }
    return true;
}

// An entry whose file text cannot be shown takes the built-in one.
void UseBuiltInTexts(MessageTable& table, const std::array<int, kMessageEntryCount>& badLine) {
    for (int entry = 1; entry < kMessageEntryCount; ++entry) {
        // A title without a prompt is not missing. One bad line, however, replaces both texts of
        // its entry, even a title that was read well. Entry 0 is outside the loop and keeps what
        // the file gave it.
        const bool missing = table.Titles[entry].empty() && table.Prompts[entry].empty();
        if (badLine[entry] == 0 && !missing) continue;
        const BuiltInMessage builtIn = BuiltInMessageText(entry);
        table.Titles[entry] = builtIn.title;
        table.Prompts[entry] = builtIn.prompt;
        table.BuiltInEntries.push_back(
            "message " + std::to_string(entry) +
            (badLine[entry] != 0 ? ": line " + std::to_string(badLine[entry]) + " does not parse" : " is missing") +
            "; its built-in text is used");
    }
}
}  // namespace

MessageTable ParseMessageTable(std::string_view bytes) {
    MessageTable table;
    std::array<int, kMessageEntryCount> badLine{};  // the first line of each entry that does not parse
    int entry = 0;
    int lineNumber = 0;
    TextCursor cursor(bytes);
    while (auto raw = cursor.ReadLine()) {
        ++lineNumber;
        // Skipped before the text test, so a comment cannot spoil its entry, but after the count,
        // so reported line numbers match the file.
        if (!raw->empty() && raw->front() == kCommentMark) continue;
        if (!IsTextLine(*raw)) {
            if (entry < kMessageEntryCount && badLine[entry] == 0) badLine[entry] = lineNumber;
            continue;
        }
        // Only this copy is trimmed and upper-cased; the stored text comes from the raw line and
        // keeps its indentation.
        std::string mark = ToUpperAscii(TrimBlanks(*raw));
        if (mark == kTitleMark) {
            ++entry;
            if (entry < kMessageEntryCount) {
                table.Titles[entry].clear();
                table.Prompts[entry].clear();
            } else {
                ++table.IgnoredEntries;
            }
            continue;
        }
        if (mark == kPromptMark || entry >= kMessageEntryCount) continue;
        std::string line = Cp1252ToUtf8(*raw);
        // A blank line leaves the title empty, so the next line is tried; once the title is set, a
        // blank line adds a bare CR LF to the prompt.
        if (table.Titles[entry].empty())
            table.Titles[entry] = line;
        else
            table.Prompts[entry] += line + std::string(kPromptLineEnd);
    }
    UseBuiltInTexts(table, badLine);
    return table;
}

std::optional<MessageTable> LoadMessageTable(const std::string& path, std::string* error) {
    std::string why;
    auto bytes = ReadFileBytes(path, &why);
    if (!bytes) {
        if (error != nullptr) *error = CannotReadText(path, why);
        return std::nullopt;
    }
    return ParseMessageTable(*bytes);
}

}  // namespace lintor
