/*
 * Tests whether a file can be read by opening it, and sets its permission bits.
 */
#include "lintor/common/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lintor {

namespace {
constexpr mode_t kReadOnlyMode = S_IRUSR | S_IRGRP | S_IROTH;
}

bool CanOpenFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Replaces the whole mode, so execute bits go too.
bool MakeReadOnly(const std::string& path) { return ::chmod(path.c_str(), kReadOnlyMode) == 0; }

}  // namespace lintor
