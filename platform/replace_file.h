#pragma once
// Writing a file the user keeps so that it is either the old file or the
// new one, never a torn mix: the bytes go to a new file beside the target,
// are synced, and that file is renamed over the target. A file that must
// never replace another (NewFile) takes its name the same way, but only a
// name nobody holds.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace platform {

// Replaces the content of `path` with `bytes` (creating it when missing).
// A target that is a link is followed and the file it names is replaced;
// the target's permission bits are kept (a new file gets 0666 less the
// umask). A target without the owner's write bit (even for root), or one
// this process may not write, is refused and left untouched, as is a
// target that is not a regular file. On any failure the target is as it
// was and nothing else is left behind. An empty error code on success.
std::error_code ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes);
std::error_code ReplaceFile(const std::string& path, std::string_view bytes);

// The same, for content that arrives piece by piece: Open makes the new file
// beside the target (after ReplaceFile's checks), Write appends to it, Commit
// puts it in the target's place, Abandon (or the destructor) removes it and
// leaves the target untouched.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile() { Abandon(); }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    std::error_code Open(const std::string& path);
    std::error_code Write(std::span<const std::uint8_t> bytes);
    std::error_code Commit();
    void Abandon();
    bool IsOpen() const { return fd_.IsOpen(); }

private:
    UniqueFd fd_;
    std::string target_;
    std::string tempPath_;
    bool replacesExisting_ = false;
    unsigned oldMode_ = 0, oldUid_ = 0, oldGid_ = 0;
};

// A file that gets its name only once it is complete, and never a name in
// use: Create makes it empty under a temporary name in the folder of
// `pathHint` for a writer that opens it by TempPath() (as a print engine
// does); Publish syncs it and gives it its name; Abandon (or the
// destructor) removes it, so a failed writer leaves nothing behind.
class NewFile {
public:
    NewFile() = default;
    ~NewFile() { Abandon(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    std::error_code Create(const std::string& pathHint);
    const std::string& TempPath() const { return tempPath_; }
    // std::errc::file_exists when anything holds `path`: that stays as it
    // is, and the file waits unnamed for another name.
    std::error_code Publish(const std::string& path);
    void Abandon();

private:
    std::string tempPath_;
};

}  // namespace platform
