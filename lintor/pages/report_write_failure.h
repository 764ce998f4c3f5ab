#pragma once
// The report writer's message when a report cannot be written: the system's
// text for the error, and after it what that means for the user where it is
// clear: an existing file that is refused, a full disk, a read-only folder.
#include <string>
#include <system_error>

#include "lintor/pages/report.h"

namespace lintor::report {

inline constexpr const char* kCannotWriteTitle = "File Error";
inline constexpr const char* kMayAlreadyExist = "File may already exist !";
inline constexpr const char* kDiskFull = "The disk is full.";

// "The folder <folder> is read-only."
std::string ReadOnlyFolderText(const std::string& folder);

// The message for `error` while writing `path`; looks at what is at `path` now.
Message CannotWriteMessage(const std::string& path, std::error_code error);

// The message for a report whose folder cannot be made: the system's text,
// then "The folder <folder> cannot be made."
Message CannotMakeFolderMessage(const std::string& folder, std::error_code error);

}  // namespace lintor::report
