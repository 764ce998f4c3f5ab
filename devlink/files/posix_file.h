#pragma once
// The little the file classes need of POSIX: an owned descriptor that writes
// whole buffers, positions, flushes and truncates, and a few path helpers.
// Errors are values (false / -1); errno tells the reason.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace devlink::files {

class PosixFile {
public:
    PosixFile() = default;
    explicit PosixFile(int fd) : fd_(fd) {}

    // Creates or empties `path` for writing when it is a regular file or
    // missing (a link to one is followed); a folder, FIFO or device is
    // refused without waiting and without a byte written into it.
    static PosixFile CreateForWrite(const std::string& path);
    // Opens a regular file for reading (a folder, FIFO or device is refused
    // without waiting).
    static PosixFile OpenForRead(const std::string& path);

    bool IsOpen() const { return fd_.IsOpen(); }
    bool IsRegular() const;
    int Fd() const { return fd_.Get(); }
    bool Close() { return fd_.Close() == 0; }
    int Release() { return fd_.Release(); }

    // Writes all of `bytes` at the current position; false on any shortfall.
    bool WriteAll(std::span<const std::uint8_t> bytes);
    // Writes all of `bytes` at `offset` without moving the position.
    bool WriteAllAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);
    // Reads up to bytes.size() bytes at the current position; the count read, -1 on error.
    long long ReadSome(std::span<std::uint8_t> bytes);
    bool SetPosition(std::uint64_t offset);
    bool Truncate(std::uint64_t length);
    bool Flush();

private:
    platform::UniqueFd fd_;  // moves hand it on, copies do not exist
};

// Reads the whole regular file; nullopt when it cannot be opened or read
// whole, is not a regular file, or is larger than `limit`.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::size_t limit);
// Replaces the whole content of `path` with `bytes` (created when missing);
// a failed write leaves the earlier file whole and nothing beside it. True on
// success.
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);
void RemoveFile(const std::string& path);

}  // namespace devlink::files
