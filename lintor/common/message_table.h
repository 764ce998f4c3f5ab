#pragma once
// The message table "dat/msgbox.dat": numbered titles and prompts of the
// program's message box.
//   'comment          ignored
//   TITLE:            starts the next entry (numbered from 1)
//   PROMPT:           ignored
//   any other line    the entry's title while it is empty, else a prompt line
// Lines before the first TITLE: belong to entry 0.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lintor {

inline constexpr int kMessageEntryCount = 21;  // entries 0..20

struct MessageTable {
    std::array<std::string, kMessageEntryCount> Titles;
    // Each prompt line is kept followed by CR LF.
    std::array<std::string, kMessageEntryCount> Prompts;
    // Entries past the last one were in the file and have been left out.
    int IgnoredEntries = 0;
};

MessageTable ParseMessageTable(std::string_view bytes);
std::optional<MessageTable> LoadMessageTable(const std::string& path, std::string* error);

}  // namespace lintor
