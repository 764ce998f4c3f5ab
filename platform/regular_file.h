#pragma once
// Files that come from outside the program (reports, data files,
// measurement files, the settings file, files the user names for writing):
// only regular files are opened, and never more than a caller's limit is
// read, so a folder, a FIFO, a device or a huge file gets an error instead
// of an endless wait, all the memory there is, or bytes written into it.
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

// Looks at `path` (links followed) without opening it, so that a FIFO, a
// device or a huge file is judged before anything touches it: nothing when
// it is a regular file of at most `limit` bytes, else why not (CannotOpen
// with errno ENOENT for a missing file).
std::optional<FileReadError> CheckRegularFile(const std::string& path, std::size_t limit);

struct WriteOpenRules {
    bool followLinks;        // false: a symbolic link is refused as well
    unsigned newFileMode;    // permission bits of a new file, less the umask
};

// Opens `path` for writing, emptied, when it is a regular file or does not
// exist yet (it is then created). Never waits and never writes into anything
// else: a FIFO, a device, a folder or a socket is refused before it is
// opened where it can be seen beforehand, and in any case before anything
// is emptied or written. The descriptor is close-on-exec and blocking; -1
// with *error set otherwise (NotRegularFile, or CannotOpen with errno).
int CreateRegularFileForWrite(const std::string& path, const WriteOpenRules& rules, FileReadError* error = nullptr);

// A short English reason for messages ("not a regular file", ...).
std::string_view FileReadErrorText(FileReadError error);

}  // namespace platform
