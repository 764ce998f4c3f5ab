#pragma once
// A raw firmware image (.BIN): the bytes exactly as they go to the device,
// read from the start, or collected from an upload and kept as one file.
// The loader's job reads and writes it by events (kEventReadFile,
// kEventWriteFile, kEventCloseFile); every step is logged through the job
// state in category kLogFile.
//
// Reading opens regular files only, and reads the image through that one
// descriptor. A read fails (and with it the download) when the file ends
// before the size it had when it was opened, or when it is no longer the
// file that was opened: another size, content written since (its time of
// last change, or its change time, which a rewrite that sets the
// modification time back still moves), or its name now naming another file
// or none. The file is looked at after each read, so the bytes of a read
// that passes are the file's as it was opened. Past that size a block is
// padded with zeros. An upload is written under a temporary
// name beside the target and renamed over it when it is closed with keep,
// so an upload that fails or is dropped leaves an existing file as it was.
#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "devlink/loader/download_refusal.h"
#include "devlink/loader/event_client.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"

namespace devlink::loader {

class CKZJobState;

class CKZBinFile : public CKZEventClient {
public:
    enum Mode : int { kClosed = 0, kCreated = 1, kOpened = 2 };

    CKZBinFile() = default;
    ~CKZBinFile() override;
    CKZBinFile(const CKZBinFile&) = delete;
    CKZBinFile& operator=(const CKZBinFile&) = delete;

    std::int32_t OnStringEvent(std::int32_t category, const char* text) override;
    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) override;

    // 1 when the file is open for reading; else OpenReadRefusal says why.
    virtual int OpenRead(const char* path, CKZJobState* state);
    // 1 when a new image is ready to be written (see the class comment).
    virtual int OpenWrite(const char* path, CKZJobState* state);
    // Closes the file; a created file is written when keep is not 0 and
    // dropped otherwise. 1 for an open file, 0 for a closed one.
    int Close(std::int32_t keep);

    Mode GetMode() const;
    // -1 when closed; the file's size when reading; the bytes written so far.
    std::int64_t Size() const;
    // Whether the last Close was one with keep that failed to write the file.
    bool KeepFailed() const;
    // Why the last OpenRead failed.
    DownloadRefusal OpenReadRefusal() const;
    // Whether a read since the last OpenRead failed because the file was no
    // longer as it was opened (not for a read error of an unchanged file).
    bool ChangedWhileRead() const;

protected:
    // Looks at a file opened for reading before it is taken; false refuses it (the refusal and its log line are the
    // override's). The lock is held.
    virtual bool AcceptOpened(int fd, const char* path, CKZJobState* state);
    void SetOpenReadRefusal(DownloadRefusal why) { refusal_ = why; }
    // Reads n bytes at the stream position (zeros past the size the file had
    // when it was opened); false when it cannot be read or has changed.
    bool ReadAt(std::uint8_t* out, std::size_t n);
    // Positions the stream; false outside the file.
    bool Seek(std::int64_t position);
    void Log(const std::string& text) const;
    // The path the file was opened by; hold the lock.
    const std::string& Name() const { return name_; }

    mutable std::recursive_mutex lock_;
    CKZJobState* state_ = nullptr;

private:
    // What the file opened for reading was: a read that finds it otherwise fails.
    struct Snapshot {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
        bool operator==(const Snapshot&) const = default;
    };
    static Snapshot SnapshotOf(const struct stat& st);
    // The log line saying how the open file, now `now`, changed since it was opened; empty when it did not.
    std::string ChangedSinceOpened(const struct stat& now) const;

    Mode mode_ = kClosed;
    std::string name_;
    std::int64_t size_ = -1;
    platform::UniqueFd fd_;
    std::int64_t position_ = 0;
    platform::ReplacementFile written_;
    bool keepFailed_ = false;
    Snapshot opened_;
    bool changedWhileRead_ = false;
    DownloadRefusal refusal_ = DownloadRefusal::Other;
};

// The status lines of a file for a log: reachability, size and time, each
// line beginning with `prefix`.
std::string FileStatusLines(const char* prefix, const std::string& path);

}  // namespace devlink::loader
