#pragma once
// The message table "dat/msgbox.dat": numbered titles and prompts of the
// program's message box.
//   'comment          ignored
//   TITLE:            starts the next entry (numbered from 1)
//   PROMPT:           ignored
//   any other line    the entry's title while it is empty, else a prompt line
// Lines before the first TITLE: belong to entry 0.
// A line that is no text (a control character other than a tab, or longer
// than kMaxMessageLineLength) does not parse: its entry, like an entry with
// neither title nor prompt, takes the program's built-in text instead.
// A damaged entry keeps its place, so no later entry moves: a TITLE: line
// that reads "TITLE:" once its bytes that are no text are left out starts an
// entry, and so does a line close to "TITLE:" (or one that does not parse)
// followed by a title line and a PROMPT: line, when the entry it would
// otherwise belong to has had its own PROMPT: line.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintor {

inline constexpr int kMessageEntryCount = 21;  // entries 0..20
// Far longer than any line the message box can show.
inline constexpr std::size_t kMaxMessageLineLength = 255;

struct MessageTable {
    std::array<std::string, kMessageEntryCount> Titles;
    // Each prompt line is kept followed by CR LF.
    std::array<std::string, kMessageEntryCount> Prompts;
    // Entries past the last one were in the file and have been left out.
    int IgnoredEntries = 0;
    // One line for the trace per entry that took its built-in text.
    std::vector<std::string> BuiltInEntries;
};

MessageTable ParseMessageTable(std::string_view bytes);
std::optional<MessageTable> LoadMessageTable(const std::string& path, std::string* error);

}  // namespace lintor
