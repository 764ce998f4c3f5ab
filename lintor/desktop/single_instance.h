#pragma once
// One Lintor per user: the first program holds an flock on a lock file in
// the user's runtime folder for as long as it runs; a second one finds the
// lock taken and ends before it touches any file or setting. The kernel
// drops the lock when the holder ends, however it ends.
#include <filesystem>
#include <optional>

#include "platform/unique_fd.h"

namespace lintor {

inline constexpr const char* kInstanceLockName = "Lintor.lock";

class SingleInstance {
public:
    // Takes the lock in `folder` (created when missing).
    explicit SingleInstance(const std::filesystem::path& folder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another program holds the lock. A folder or file that
    // cannot be made leaves the rule unenforced rather than stopping the start.
    bool First() const { return first_; }

private:
    platform::UniqueFd fd_;
    bool first_ = true;
};

// The lock's folder: the program's runtime folder, else its state folder
// (a session without XDG_RUNTIME_DIR); nothing when neither is known.
std::optional<std::filesystem::path> InstanceLockFolder();

}  // namespace lintor
