#pragma once
// Writing a file the user keeps so that it is either the old file or the
// new one, never a torn mix: the bytes go to a new file beside the target,
// are synced, and that file is renamed over the target.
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

}  // namespace platform
