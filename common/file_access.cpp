/*
 * Checks that a file opens for reading, and strips its write permission.
 */
#include "common/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace lintor {

namespace {
// The whole mode is replaced by 0444, so execute bits go as well.
constexpr mode_t kReadOnlyMode = S_IRUSR | S_IRGRP | S_IROTH;
}

bool CanOpenFile(const std::string& path) {
    return platform::UniqueFd(platform::OpenRegularFile(path)).IsOpen();
}

bool MakeReadOnly(const std::string& path) { return ::chmod(path.c_str(), kReadOnlyMode) == 0; }

}  // namespace lintor
