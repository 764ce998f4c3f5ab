#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/unique_fd.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t kPermissionBits = 07777;
constexpr int kNameAttempts = 100;
constexpr char kTempMarker[] = ".tmp-";

std::error_code LastError() { return {errno, std::generic_category()}; }

// The file the bytes end up in: a link is followed to the file it names.
std::string ResolveTarget(const std::string& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates "<folder>/.<name>.tmp-<random>" exclusively; -1 on failure.
int CreateTempBeside(const fs::path& target, std::string& tempPath) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int i = 0; i < kNameAttempts; ++i) {
        tempPath = (target.parent_path() / ("." + target.filename().string() + kTempMarker +
                                            std::to_string(random())))
                       .string();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes a finished rename survive a crash; the replacement itself has happened either way.
void SyncFolder(const fs::path& folder) {
    const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen()) ::fsync(fd.Get());
}

// Renames `from` to `to` unless `to` exists (EEXIST then). A file system
// that cannot refuse within the rename gets a hard link and an unlink: the
// link is refused just as atomically.
std::error_code RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return LastError();
    if (::link(from.c_str(), to.c_str()) != 0) return LastError();
    ::unlink(from.c_str());
    return {};
}

}  // namespace

std::error_code NewFile::Create(const std::string& pathHint) {
    Abandon();
    const UniqueFd fd(CreateTempBeside(fs::path(pathHint), tempPath_));
    if (fd.IsOpen()) return {};
    const std::error_code error = LastError();
    tempPath_.clear();
    return error;
}

std::error_code NewFile::Publish(const std::string& path) {
    if (tempPath_.empty()) return std::make_error_code(std::errc::bad_file_descriptor);
    {
        const UniqueFd fd(::open(tempPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.IsOpen() || ::fsync(fd.Get()) != 0) return LastError();
    }
    if (std::error_code error = RenameWithoutReplacing(tempPath_, path)) return error;
    tempPath_.clear();
    SyncFolder(fs::path(path).parent_path());
    return {};
}

void NewFile::Abandon() {
    if (tempPath_.empty()) return;
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

std::error_code ReplacementFile::Open(const std::string& path) {
    Abandon();
    const fs::path target = ResolveTarget(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return LastError();
    if (exists) {
        if (S_ISDIR(old.st_mode)) return std::make_error_code(std::errc::is_a_directory);
        if (!S_ISREG(old.st_mode)) return std::make_error_code(std::errc::invalid_argument);
        // Root may write anything, so the owner's write bit is looked at, not only access().
        if ((old.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)
            return std::make_error_code(std::errc::permission_denied);
    }
    fd_.Reset(CreateTempBeside(target, tempPath_));
    if (!fd_.IsOpen()) return LastError();
    target_ = target.string();
    replacesExisting_ = exists;
    oldMode_ = old.st_mode;
    oldUid_ = old.st_uid;
    oldGid_ = old.st_gid;
    return {};
}

std::error_code ReplacementFile::Write(std::span<const std::uint8_t> bytes) {
    if (!fd_.IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    return WriteAll(fd_.Get(), bytes) ? std::error_code() : LastError();
}

std::error_code ReplacementFile::Commit() {
    if (!fd_.IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    bool ok = true;
    if (replacesExisting_) {
        // Best effort: root rewriting a user's file leaves it the user's.
        // Before the mode, as a change of owner clears set-id bits.
        (void)::fchown(fd_.Get(), oldUid_, oldGid_);
        ok = ::fchmod(fd_.Get(), oldMode_ & kPermissionBits) == 0;
    }
    ok = ok && ::fsync(fd_.Get()) == 0;
    std::error_code error = ok ? std::error_code() : LastError();
    if (fd_.Close() != 0 && !error) error = LastError();
    if (!error && ::rename(tempPath_.c_str(), target_.c_str()) != 0) error = LastError();
    if (error) {
        ::unlink(tempPath_.c_str());
        return error;
    }
    SyncFolder(fs::path(target_).parent_path());
    return {};
}

void ReplacementFile::Abandon() {
    if (!fd_.IsOpen()) return;
    fd_.Reset();
    ::unlink(tempPath_.c_str());
}

std::error_code ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    ReplacementFile file;
    if (std::error_code error = file.Open(path)) return error;
    if (std::error_code error = file.Write(bytes)) return error;
    return file.Commit();
}

std::error_code ReplaceFile(const std::string& path, std::string_view bytes) {
    return ReplaceFile(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace platform
