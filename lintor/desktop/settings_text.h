#pragma once
// Whether the bytes of a settings file are settings: INI text as the
// settings store writes it and as a person or an earlier version may have
// written it. Lines (ended by LF, CR LF or CR) of at most
// kMaxSettingsLineLength characters and no control character but a tab:
// empty, a comment (";" or "#" first), a section ("[name]"), a key with "="
// and its value, or the rest of a value whose line ended in "\". An empty
// file is settings (none yet). Random bytes, a binary file, a text without
// keys or one huge line are not.
#include <cstddef>
#include <string_view>

namespace lintor {

// Far above any line the program writes (a key and a number or a choice).
inline constexpr std::size_t kMaxSettingsLineLength = 4096;

bool IsSettingsText(std::string_view bytes);

}  // namespace lintor
