#pragma once
// Where the connection makes the files that get a name of its own choosing
// (a measurement protocol without a target, the trace while it runs): a
// folder of the user's own, never a shared one such as /tmp.
//
// The folder is $XDG_RUNTIME_DIR/lintor when XDG_RUNTIME_DIR names one, else
// $XDG_CACHE_HOME/lintor/scratch (~/.cache/lintor/scratch; the rules are in
// platform/user_folders.h). It is made with
// mode 0700 and used only when it is a real folder (not a link) owned by
// the user.
#include <optional>
#include <string>

namespace devlink {

// The folder with a trailing "/", made when missing; nothing when it cannot
// be made or is not safe to use.
std::optional<std::string> ScratchFolder();

// Creates `path` new and empty (never opening an existing file or following
// a link); false when it exists or cannot be made.
bool CreateExclusive(const std::string& path);

// A new empty file "<folder><prefix>XXXXXX" made exclusively; nothing on failure.
std::optional<std::string> CreateUniqueFile(const std::string& folder, const std::string& prefix);

}  // namespace devlink
