#pragma once
// Reading files that come from outside the program (reports, data files,
// measurement files): only regular files are opened, and never more than a
// caller's limit is read, so a folder, a FIFO, a device or a huge file gets
// an error instead of an endless wait or all the memory there is.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileReadError {
    CannotOpen,      // missing, no permission, ... (errno tells)
    NotRegularFile,  // a folder, FIFO, device or socket
    TooLarge,        // more bytes than the caller's limit
    ReadFailed,
};

// Opens `path` for reading when it is a regular file (links are followed).
// A FIFO is opened without waiting for a writer and then refused. The
// descriptor is close-on-exec; -1 with *error set otherwise.
int OpenRegularFile(const std::string& path, FileReadError* error = nullptr);

// The whole content of a regular file of at most `limit` bytes; nullopt with
// *error set otherwise. Never reads more than limit + 1 bytes, whatever the
// file's size claims.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit,
                                           FileReadError* error = nullptr);

// A short English reason for messages ("not a regular file", ...).
std::string_view FileReadErrorText(FileReadError error);

}  // namespace platform
