#pragma once
// The user's own folders, by the XDG base-directory rules: a variable that
// names an absolute path wins, else the usual place under $HOME. The
// program keeps its files in a "lintor" folder inside each.
//   Config   $XDG_CONFIG_HOME  ~/.config
//   Data     $XDG_DATA_HOME    ~/.local/share
//   State    $XDG_STATE_HOME   ~/.local/state
//   Cache    $XDG_CACHE_HOME   ~/.cache
//   Runtime  $XDG_RUNTIME_DIR  (no fallback: only the session provides it)
// Relative paths are ignored, as the rules ask, so nothing lands in the
// current folder by accident. The Qt programs take these folders from here
// too, not from QStandardPaths, so that every program and library agrees.
#include <filesystem>
#include <optional>

namespace platform {

enum class UserFolder { Config, Data, State, Cache, Runtime };

inline constexpr char kProgramFolderName[] = "lintor";

// The base folder of that kind; nothing when the environment names none.
std::optional<std::filesystem::path> UserBaseFolder(UserFolder kind);

// The program's folder inside it ("<base>/lintor"); nothing as above.
std::optional<std::filesystem::path> ProgramFolder(UserFolder kind);

}  // namespace platform
