#include "lintor/desktop/single_instance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/user_folders.h"

namespace lintor {

SingleInstance::SingleInstance(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    fd_.Reset(::open((folder / kInstanceLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd_.IsOpen()) return;
    int rc;
    do {
        rc = ::flock(fd_.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EWOULDBLOCK) first_ = false;
}

std::optional<std::filesystem::path> InstanceLockFolder() {
    if (auto runtime = platform::ProgramFolder(platform::UserFolder::Runtime)) return runtime;
    return platform::ProgramFolder(platform::UserFolder::State);
}

}  // namespace lintor
