/*
 * Wraps a file descriptor in calls that finish partial writes and repeat interrupted ones, and
 * adds helpers that read, replace or remove a file by its path. Opening and replacing are left to
 * the platform layer.
 */
#include "devlink/files/posix_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace devlink::files {

namespace {
constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask
}

PosixFile PosixFile::CreateForWrite(const std::string& path) {
    return PosixFile(platform::CreateRegularFileForWrite(path, {.followLinks = true, .newFileMode = kNewFileMode}));
}

PosixFile PosixFile::OpenForRead(const std::string& path) { return PosixFile(platform::OpenRegularFile(path)); }

bool PosixFile::WriteAll(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    // A write may take only part of the bytes: if 600 of 1,000 are taken, the next round offers
    // the other 400. A result of 0 counts as failure, which keeps the loop from running forever.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PosixFile::WriteAllAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite leaves the file position alone, so this does not disturb WriteAll or ReadSome.
        const ssize_t n = ::pwrite(fd_.Get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

long long PosixFile::ReadSome(std::span<std::uint8_t> bytes) {
    for (;;) {
        const ssize_t n = ::read(fd_.Get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // May be fewer bytes than asked for; 0 means the end of the file and -1 an error.
        return n;
    }
}

bool PosixFile::SetPosition(std::uint64_t offset) {
    return ::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// A length beyond the end extends the file with zeros.
bool PosixFile::Truncate(std::uint64_t length) { return ::ftruncate(fd_.Get(), static_cast<off_t>(length)) == 0; }

bool PosixFile::Flush() { return ::fdatasync(fd_.Get()) == 0; }

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::size_t limit) {
    const auto text = platform::ReadRegularFile(path, limit);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

bool PosixFile::IsRegular() const {
    // An fstat failure counts as not regular.
    struct stat st {};
    return fd_.IsOpen() && ::fstat(fd_.Get(), &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // A measurement file the user keeps is replaced whole: a full disk or a
    // crash leaves the earlier file of that name as it was.
    return !platform::ReplaceFile(path, bytes);
}

// The result is dropped, so a file that is missing or cannot be removed goes unreported.
void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace devlink::files
