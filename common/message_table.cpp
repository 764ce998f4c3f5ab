#include "common/message_table.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/cp1252.h"
#include "common/message_table_builtin.h"
#include "common/text_input.h"

namespace lintor {

namespace {
constexpr char kCommentMark = '\'';
constexpr std::string_view kTitleMark = "TITLE:";
constexpr std::string_view kPromptMark = "PROMPT:";
constexpr std::string_view kPromptLineEnd = "\r\n";
// A line this close to "TITLE:" (edits of one character each) is taken for a
// damaged one where the file's layout says a TITLE: line must have been.
constexpr std::size_t kMarkEditsAllowed = 3;

bool IsTextLine(std::string_view line) { return line.size() <= kMaxMessageLineLength && IsText(line); }

// The line as a mark would be compared: its text bytes only, without
// surrounding blanks, in upper case.
std::string MarkText(std::string_view line) {
    std::string text;
    for (const char c : line.substr(0, kMaxMessageLineLength))
        if (IsTextByte(c)) text += c;
    return ToUpperAscii(TrimBlanks(text));
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool LooksLikeTitleMark(std::string_view markText) {
    return markText.size() <= kTitleMark.size() + kMarkEditsAllowed &&
           EditDistance(markText, kTitleMark) <= kMarkEditsAllowed;
}

enum class LineKind { Title, Prompt, Text };

struct Line {
    LineKind kind;
    std::string raw;
    int number;   // in the file, from 1
    bool parses;  // false: bytes that are no text
};

struct Entry {
    std::vector<Line> content;  // title and prompt lines in file order
    // Where the content after the entry's PROMPT: line begins; none yet
    // (entry 0 counts as past it: a PROMPT: there means a TITLE: was lost).
    std::optional<std::size_t> afterPrompt;
    int damagedMark = 0;  // the entry's TITLE: or PROMPT: line when that is damaged
};

Line Classify(std::string raw, int number) {
    const bool parses = IsTextLine(raw);
    const std::string mark = MarkText(raw);
    const LineKind kind = mark == kTitleMark ? LineKind::Title : mark == kPromptMark ? LineKind::Prompt : LineKind::Text;
    return {kind, std::move(raw), number, parses};
}

// The first line that makes the entry unusable; 0 when there is none.
int FirstDamagedLine(const Entry& entry) {
    int first = entry.damagedMark;
    for (const Line& line : entry.content)
        if (!line.parses && (first == 0 || line.number < first)) first = line.number;
    return first;
}

// A PROMPT: line in an entry that is past its own: when the two lines before
// it are a damaged TITLE: line and a title, they start an entry of their own,
// so that the entries after it keep their numbers. Returns that entry.
std::optional<Entry> SplitAtLostTitle(Entry& entry) {
    if (!entry.afterPrompt) return std::nullopt;
    const std::size_t first = *entry.afterPrompt;
    if (entry.content.size() < first + 2) return std::nullopt;
    const Line& mark = entry.content[entry.content.size() - 2];
    if (mark.parses && !LooksLikeTitleMark(MarkText(mark.raw))) return std::nullopt;
    Entry lost;
    lost.damagedMark = mark.number;
    lost.content.push_back(std::move(entry.content.back()));
    entry.content.resize(entry.content.size() - 2);
    return lost;
}

std::vector<Entry> GroupEntries(std::string_view bytes) {
    std::vector<Entry> entries(1);
    entries.front().afterPrompt = 0;
    int lineNumber = 0;
    TextCursor cursor(bytes);
    while (auto raw = cursor.ReadLine()) {
        ++lineNumber;
        if (!raw->empty() && raw->front() == kCommentMark) continue;
        Line line = Classify(std::move(*raw), lineNumber);
        if (line.kind == LineKind::Text) {
            entries.back().content.push_back(std::move(line));
            continue;
        }
        if (line.kind == LineKind::Title) {
            entries.emplace_back();
        } else if (auto lost = SplitAtLostTitle(entries.back())) {
            entries.push_back(std::move(*lost));
        }
        Entry& entry = entries.back();
        if (line.kind == LineKind::Prompt) entry.afterPrompt = entry.content.size();
        if (!line.parses && entry.damagedMark == 0) entry.damagedMark = line.number;
    }
    return entries;
}

// An entry whose file text cannot be shown takes the built-in one.
void UseBuiltInText(MessageTable& table, int index, int damagedAt) {
    const bool missing = table.Titles[index].empty() && table.Prompts[index].empty();
    if (damagedAt == 0 && !missing) return;
    const BuiltInMessage builtIn = BuiltInMessageText(index);
    table.Titles[index] = builtIn.title;
    table.Prompts[index] = builtIn.prompt;
    table.BuiltInEntries.push_back(
        "message " + std::to_string(index) +
        (damagedAt != 0 ? ": line " + std::to_string(damagedAt) + " does not parse" : " is missing") +
        "; its built-in text is used");
}
}  // namespace

MessageTable ParseMessageTable(std::string_view bytes) {
    const std::vector<Entry> entries = GroupEntries(bytes);
    MessageTable table;
    if (entries.size() > kMessageEntryCount)
        table.IgnoredEntries = static_cast<int>(entries.size()) - kMessageEntryCount;
    for (std::size_t index = 0; index < entries.size() && index < kMessageEntryCount; ++index) {
        for (const Line& line : entries[index].content) {
            if (!line.parses) continue;
            std::string text = Cp1252ToUtf8(line.raw);
            if (table.Titles[index].empty())
                table.Titles[index] = std::move(text);
            else
                table.Prompts[index] += text + std::string(kPromptLineEnd);
        }
    }
    for (int index = 1; index < kMessageEntryCount; ++index) {
        const auto at = static_cast<std::size_t>(index);
        UseBuiltInText(table, index, at < entries.size() ? FirstDamagedLine(entries[at]) : 0);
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
