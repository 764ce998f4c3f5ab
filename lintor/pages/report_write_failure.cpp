#include "lintor/pages/report_write_failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lintor::report {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCannotWriteText = "Cannot write to File:\r\n";

// Something is at `path` that the writer may not replace: a file without
// the owner's write bit (refused even for root) or one this process may not
// write, a folder, a device. A writable file there is no reason to fail.
bool ExistingFileRefused(const std::string& path) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return false;
    const fs::file_status target = fs::status(path, ec);
    return ec || target.type() != fs::file_type::regular ||
           (target.permissions() & fs::perms::owner_write) == fs::perms::none || ::access(path.c_str(), W_OK) != 0;
}

// What the error means for the user; empty when the system's text says it all.
std::string Cause(const std::string& path, int error) {
    const std::string folder = fs::path(path).parent_path().string();
    switch (error) {
        case ENOSPC:
        case EDQUOT: return kDiskFull;
        case EROFS: return ReadOnlyFolderText(folder);
        case EACCES:
        case EPERM:
            return ExistingFileRefused(path) ? kMayAlreadyExist : ReadOnlyFolderText(folder);
        case EISDIR:
        case EINVAL: return ExistingFileRefused(path) ? kMayAlreadyExist : std::string();
        default: return {};
    }
}

}  // namespace

std::string ReadOnlyFolderText(const std::string& folder) { return "The folder " + folder + " is read-only."; }

Message CannotWriteMessage(const std::string& path, std::error_code error) {
    std::string text = kCannotWriteText + std::string(std::strerror(error.value()));
    if (const std::string cause = Cause(path, error.value()); !cause.empty()) text += "\r\n" + cause;
    return {kCannotWriteTitle, text};
}

Message CannotMakeFolderMessage(const std::string& folder, std::error_code error) {
    return {kCannotWriteTitle,
            kCannotWriteText + std::string(std::strerror(error.value())) + "\r\nThe folder " + folder + " cannot be made."};
}

}  // namespace lintor::report
