/*
 * Finds or makes a folder private to the user and creates new files in it under names not yet
 * taken. ScratchFolder prefers the runtime folder to the cache folder, makes the path, then checks
 * the result before handing it out. Both file makers close their descriptor at once, so the file
 * stays as an empty reservation that the caller opens again by name and removes when it is not
 * needed.
 */
#include "devlink/connection/scratch_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/user_folders.h"

namespace devlink {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr char kScratchFolderName[] = "scratch";

// Makes every missing folder of `path` (mode 0700).
bool MakeFolders(const std::string& path) {
    // Starts at 1 so that a leading "/" gives no empty part: "/a/b" makes "/a" at 2 and "/a/b" at
    // 4.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool IsOwnPrivateFolder(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link fails the S_ISDIR test.
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<std::string> ScratchFolder() {
    std::string folder;
    if (const auto runtime = platform::ProgramFolder(platform::UserFolder::Runtime)) {
        folder = runtime->string();
    } else if (const auto cache = platform::ProgramFolder(platform::UserFolder::Cache)) {
        folder = (*cache / kScratchFolderName).string();
    } else {
        return std::nullopt;
    }
    if (!MakeFolders(folder) || !IsOwnPrivateFolder(folder)) return std::nullopt;
    return folder + "/";
}

bool CreateExclusive(const std::string& path) {
    return platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile))
        .IsOpen();
}

std::optional<std::string> CreateUniqueFile(const std::string& folder, const std::string& prefix) {
    std::string pattern = folder + prefix + "XXXXXX";
    // mkostemp writes the chosen letters over the X's, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!platform::UniqueFd(::mkostemp(name.data(), O_CLOEXEC)).IsOpen()) return std::nullopt;
    return std::string(name.data());
}

}  // namespace devlink
