#include "lintor/common/message_table.h"

#include "lintor/common/cp1252.h"
#include "lintor/common/text_input.h"

namespace lintor {

namespace {
constexpr char kCommentMark = '\'';
constexpr std::string_view kTitleMark = "TITLE:";
constexpr std::string_view kPromptMark = "PROMPT:";
constexpr std::string_view kPromptLineEnd = "\r\n";
}  // namespace

MessageTable ParseMessageTable(std::string_view bytes) {
    MessageTable table;
    int entry = 0;
    TextCursor cursor(bytes);
    while (auto raw = cursor.ReadLine()) {
        if (!raw->empty() && raw->front() == kCommentMark) continue;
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
        if (table.Titles[entry].empty())
            table.Titles[entry] = line;
        else
            table.Prompts[entry] += line + std::string(kPromptLineEnd);
    }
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
