#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/unique_fd.h"

namespace platform {

namespace {

// Read in steps of this size when the file's size says nothing (0 from /proc and the like).
constexpr std::size_t kReadStep = 64 * 1024;

void SetError(FileReadError* error, FileReadError value) {
    if (error != nullptr) *error = value;
}

}  // namespace

int OpenRegularFile(const std::string& path, FileReadError* error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer. The regular
    // files that are kept get their usual blocking mode back.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) {
        SetError(error, FileReadError::CannotOpen);
        return -1;
    }
    struct stat st {};
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        fd.Reset();
        SetError(error, FileReadError::NotRegularFile);
        errno = saved;
        return -1;
    }
    return fd.Release();
}

std::optional<FileReadError> CheckRegularFile(const std::string& path, std::size_t limit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileReadError::CannotOpen;
    if (!S_ISREG(st.st_mode)) return FileReadError::NotRegularFile;
    if (static_cast<std::uint64_t>(st.st_size) > limit) return FileReadError::TooLarge;
    return std::nullopt;
}

int CreateRegularFileForWrite(const std::string& path, const WriteOpenRules& rules, FileReadError* error) {
    // Look first: merely opening a device can act on it (a modem line
    // raises DTR, a tape rewinds).
    struct stat st {};
    const int looked = rules.followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (looked == 0 && !S_ISREG(st.st_mode)) {
        SetError(error, FileReadError::NotRegularFile);
        return -1;
    }
    // O_NONBLOCK: a FIFO put in place since must not wait for a reader; no
    // O_TRUNC, which is only emptied below once the file is known to be regular.
    const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (rules.followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(rules.newFileMode));
    if (fd < 0) {
        // A FIFO without a reader, a folder, a link where none may be.
        const bool wrongKind = errno == ENXIO || errno == EISDIR || errno == ELOOP || errno == EWOULDBLOCK;
        SetError(error, wrongKind ? FileReadError::NotRegularFile : FileReadError::CannotOpen);
        return -1;
    }
    UniqueFd guard(fd);
    const int openFlags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetError(error, FileReadError::NotRegularFile);
        return -1;
    }
    if (::ftruncate(fd, 0) != 0 || openFlags < 0 || ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK) != 0) {
        SetError(error, FileReadError::CannotOpen);
        return -1;
    }
    return guard.Release();
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit, FileReadError* error) {
    UniqueFd fd(OpenRegularFile(path, error));
    if (!fd.IsOpen()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        SetError(error, FileReadError::ReadFailed);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        SetError(error, FileReadError::TooLarge);
        return std::nullopt;
    }
    // One byte past the limit tells a file that grew beyond it.
    const std::size_t cap = limit == SIZE_MAX ? limit : limit + 1;
    std::string bytes;
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= cap) break;
            const std::size_t want = done == 0 ? static_cast<std::size_t>(st.st_size) + 1 : kReadStep;
            bytes.resize(std::min(cap, done + std::max<std::size_t>(want, 1)));
        }
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetError(error, FileReadError::ReadFailed);
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit) {
        SetError(error, FileReadError::TooLarge);
        return std::nullopt;
    }
    bytes.resize(done);
    return bytes;
}

std::string_view FileReadErrorText(FileReadError error) {
    switch (error) {
        case FileReadError::CannotOpen: return "cannot be opened";
        case FileReadError::NotRegularFile: return "not a regular file";
        case FileReadError::TooLarge: return "too large";
        case FileReadError::ReadFailed: return "read error";
    }
    return "read error";
}

}  // namespace platform
