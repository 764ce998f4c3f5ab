/*
 * Keeps one file open at a time, either read block by block through a held descriptor or collected
 * in a replacement file that Close commits or abandons. OpenRead or OpenWrite sets the mode;
 * OnEvent then passes read, write and close events on according to that mode, and a closed object
 * can be opened again. Opening for reading stores a snapshot of the file's status, and ReadAt
 * compares the file with it after its reads. The lock is recursive because OnEvent calls Close
 * while already holding it.
 */
#include "devlink/loader/bin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "devlink/loader/job_state.h"
#include "platform/format_text.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace devlink::loader {

namespace {

constexpr char kFailed[] = "<!> _f_a_i_l_e_d_\n";
constexpr std::size_t kLineSize = platform::kTraceLineSize;
constexpr std::int32_t kKeepDefault = 1;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = platform::FormatTextV(kLineSize, format, args);
    va_end(args);
    return text;
}

// Why a file that could not be opened for reading was not, by a look at its name.
DownloadRefusal WhyNotOpened(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder is reported as a folder, and only a name that
    // leads nowhere gets past this block.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return DownloadRefusal::Folder;
        return S_ISREG(st.st_mode) ? DownloadRefusal::Unreadable : DownloadRefusal::NotRegularFile;
    }
    // Errors other than these three, such as EACCES on a parent folder, do not show that the file
    // is missing, so it counts as unreadable.
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return DownloadRefusal::Unreadable;
    // lstat looks at the link itself: if the name exists as a link although stat failed, its
    // target is what is missing.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? DownloadRefusal::DanglingLink
                                                                   : DownloadRefusal::FileMissing;
}

}  // namespace

std::string FileStatusLines(const char* prefix, const std::string& path) {
    std::string text;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Copied at once, because the calls made while formatting may overwrite errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            text += Format("%s<!>Filename or path not found<%s>\n", prefix, path.c_str());
        else if (error == EACCES)
            text += Format("%s<!>Read access denied\n", prefix);
        else
            text += Format("%s<!>access error [ %X ]\n", prefix, static_cast<unsigned>(error));
        text += Format("%s<!>file-status information is not obtained.\n", prefix);
        return text;
    }
    // Linux keeps no creation time everywhere; the last change of the content stands in.
    std::tm local{};
    const std::time_t when = st.st_mtime;
    localtime_r(&when, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%a %b %d %H:%M:%S %Y\n", &local);
    text += Format("%ssize ...... %d Bytes\n", prefix, static_cast<int>(st.st_size));
    text += Format("%screated ... %s \n", prefix, stamp);
    return text;
}

// A created file still open here is abandoned, so an upload reaches its target name only through
// an explicit close with keep.
CKZBinFile::~CKZBinFile() { Close(0); }

CKZBinFile::Mode CKZBinFile::GetMode() const {
    std::lock_guard guard(lock_);
    return mode_;
}

std::int64_t CKZBinFile::Size() const {
    std::lock_guard guard(lock_);
    return size_;
}

bool CKZBinFile::KeepFailed() const {
    std::lock_guard guard(lock_);
    return keepFailed_;
}

// Before the first open there is no job state and the text is dropped. Close leaves state_ set and
// logs through it, so the job state must outlive the open file.
void CKZBinFile::Log(const std::string& text) const {
    if (state_ != nullptr) state_->OnLog(kLogFile, text.c_str());
}

DownloadRefusal CKZBinFile::OpenReadRefusal() const {
    std::lock_guard guard(lock_);
    return refusal_;
}

bool CKZBinFile::ChangedWhileRead() const {
    std::lock_guard guard(lock_);
    return changedWhileRead_;
}

// The access time is left out, since reading the file can itself move it.
CKZBinFile::Snapshot CKZBinFile::SnapshotOf(const struct stat& st) {
    Snapshot s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.modifiedSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    s.modifiedNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    s.changedSec = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    s.changedNsec = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return s;
}

// Overrides run before fd_, size_ and the mode are set, so they must read through the descriptor
// they are given, not through ReadAt.
bool CKZBinFile::AcceptOpened(int, const char*, CKZJobState*) { return true; }

int CKZBinFile::OpenRead(const char* path, CKZJobState* state) {
    std::lock_guard guard(lock_);
    // Stays as the answer when the check below refuses the call, for example because a file is
    // already open.
    refusal_ = DownloadRefusal::Other;
    if (mode_ != kClosed || state == nullptr || path == nullptr) return 0;
    changedWhileRead_ = false;
    std::string text = Format("Open bin file<%s> for read\n", path) + FileStatusLines("\t", path);
    name_ = path;
    state_ = state;
    // Held in a local until the file is accepted, so each early return closes the descriptor and
    // leaves the mode closed.
    platform::UniqueFd fd(platform::OpenRegularFile(name_));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) {
        refusal_ = WhyNotOpened(name_);
        Log(text + kFailed);
        return 0;
    }
    // Everything from here on, the header of a container too, is read through this descriptor.
    if (!AcceptOpened(fd.Get(), path, state)) return 0;
    fd_ = std::move(fd);
    // The status was taken before AcceptOpened ran, so a change made while a header was being read
    // is caught by the first ReadAt.
    opened_ = SnapshotOf(st);
    size_ = opened_.size;
    position_ = 0;
    mode_ = kOpened;
    Log(text);
    return 1;
}

int CKZBinFile::OpenWrite(const char* path, CKZJobState* state) {
    std::lock_guard guard(lock_);
    if (mode_ != kClosed || state == nullptr || path == nullptr) return 0;
    std::string text = Format("Open bin file for writing\n\t'%s'\n", path);
    name_ = path;
    state_ = state;
    // Open yields a true value on failure, hence the negation. After a failure the mode stays
    // closed and write events are refused.
    const bool ok = !written_.Open(name_);
    if (ok) {
        mode_ = kCreated;
        size_ = 0;
    } else {
        text += kFailed;
    }
    Log(text);
    return ok ? 1 : 0;
}

int CKZBinFile::Close(std::int32_t keep) {
    std::lock_guard guard(lock_);
    // A repeated close returns before keepFailed_ is reset, so KeepFailed still answers for the
    // close that did the work.
    if (mode_ == kClosed) return 0;
    const Mode was = mode_;
    keepFailed_ = false;
    size_ = -1;
    mode_ = kClosed;
    fd_.Reset();
    std::string text;
    if (was == kCreated && keep != 0) {
        // A failed commit still leaves the object closed and Close returning 1; callers learn of
        // it from KeepFailed.
        const std::error_code error = written_.Commit();
        keepFailed_ = static_cast<bool>(error);
        text = "Close created bin file\n";
        if (error) text += kFailed;
        text += FileStatusLines("\t", name_);
    } else if (was == kCreated) {
        written_.Abandon();
        text = "delete created bin file\n";
    } else {
        text = "Close opened bin file\n";
    }
    Log(text);
    name_.clear();
    return 1;
}

std::string CKZBinFile::ChangedSinceOpened(const struct stat& now) const {
    struct stat named {};
    if (SnapshotOf(now) != opened_) return Format("<!>The file '%s' changed while it was read\n", name_.c_str());
    // The name must still lead to the file that was opened, not to a new one put in its place.
    if (::stat(name_.c_str(), &named) != 0 || named.st_dev != now.st_dev || named.st_ino != now.st_ino)
        return Format("<!>The file '%s' was replaced or removed while it was read\n", name_.c_str());
    return {};
}

// With size_ 10, position_ 8 and n 4, inFile is 2: two bytes are read, two zeros follow and
// position_ becomes 10. A further call reads nothing, fills the block with zeros and still
// succeeds, so the caller must stop by the size. Neither this nor Seek takes the lock.
bool CKZBinFile::ReadAt(std::uint8_t* out, std::size_t n) {
    // Only the bytes the file held when it was opened are read; the rest are zeros.
    const std::size_t inFile =
        position_ < size_ ? static_cast<std::size_t>(std::min<std::int64_t>(size_ - position_, n)) : 0;
    std::size_t done = 0;
    bool cutShort = false, failed = false;
    while (done < inFile) {
        // pread may give fewer bytes than asked, hence the loop. It takes an explicit offset, so
        // earlier reads through the same descriptor do not shift it.
        const ssize_t got = ::pread(fd_.Get(), out + done, inFile - done, position_ + static_cast<std::int64_t>(done));
        if (got < 0 && errno == EINTR) continue;
        cutShort = got == 0;
        failed = got < 0;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    // Looked at after the read: a file unchanged since it was opened gave its bytes as they were then.
    struct stat now {};
    if (::fstat(fd_.Get(), &now) != 0) {
        Log("<!>The file cannot be looked at\n");
        return false;
    }
    // Checked before cutShort and failed, so a file that shrank or was replaced is reported as
    // changed and not as a read error.
    if (const std::string changed = ChangedSinceOpened(now); !changed.empty()) {
        changedWhileRead_ = true;
        Log(changed);
        return false;
    }
    // Reached only when the status still matches the snapshot although pread met the end early.
    if (cutShort) {
        changedWhileRead_ = true;
        Log(Format("<!>The file '%s' ended before its size\n", name_.c_str()));
        return false;
    }
    if (failed) {
        Log("<!>The file cannot be read\n");
        return false;
    }
    // Advances by the bytes read, not by n, so padding never moves the position past size_. A
    // failed read leaves it where it was.
    position_ += static_cast<std::int64_t>(done);
    std::memset(out + done, 0, n - done);  // past the end: zeros, so the last block is padded
    return true;
}

bool CKZBinFile::Seek(std::int64_t position) {
    // The position just at the end is allowed; a read from there gives only zeros.
    if (!fd_.IsOpen() || position < 0 || (size_ >= 0 && position > size_)) return false;
    position_ = position;
    return true;
}

std::int32_t CKZBinFile::OnStringEvent(std::int32_t, const char* text) {
    std::lock_guard guard(lock_);
    if (mode_ != kClosed) Log(Format("<!>Unsupported string event received'%s'\n", text != nullptr ? text : "NULL"));
    return kFailure;
}

std::int32_t CKZBinFile::OnEvent(std::int32_t code, std::int32_t length, void* data) {
    std::lock_guard guard(lock_);
    if (mode_ == kClosed) return kFailure;
    // A negative length counts as 0, so it cannot turn into a huge unsigned size.
    const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    switch (code) {
        case kEventReadFile:
            if (mode_ != kOpened || (n != 0 && data == nullptr)) return kFailure;
            return ReadAt(static_cast<std::uint8_t*>(data), n) ? 0 : kFailure;
        case kEventWriteFile: {
            if (mode_ != kCreated || (n != 0 && data == nullptr)) return kFailure;
            if (written_.Write(std::span(static_cast<const std::uint8_t*>(data), n))) return kFailure;
            // Counted only after a successful write, so Size gives the bytes accepted so far.
            size_ += static_cast<std::int64_t>(n);
            return 0;
        }
        case kEventCloseFile: {
            // The keep flag counts only when exactly four bytes are given; a close event with
            // length 0 therefore keeps the upload.
            const bool given = length == static_cast<std::int32_t>(sizeof(std::int32_t)) && data != nullptr;
            Close(given ? *static_cast<const std::int32_t*>(data) : kKeepDefault);
            // Answers 0 even when the commit failed; KeepFailed tells the two apart.
            return 0;
        }
        default:
            Log(Format("<!>BAD EVENT[ %d ]\n", static_cast<int>(code)));
            return kFailure;
    }
}

}  // namespace devlink::loader
