#pragma once
// Why a firmware download could not start (nothing has reached the tester
// then), or failed once it had begun. The file's own faults are found when
// it is opened; the parts to send and the image's size before anything is
// sent; a file that changes when its blocks are read.
namespace devlink::loader {

enum class DownloadRefusal {
    Other,
    EmptyImage,
    ImageTooLarge,
    FileMissing,     // no file of that name (it may have gone since it was chosen)
    DanglingLink,    // a symbolic link whose target does not exist
    Folder,
    NotRegularFile,  // a FIFO, a device or a socket
    Unreadable,      // there, but it cannot be opened or looked at
    BadContainer,    // begins as a .BI2 container, but its header or part table does not check out
    NothingNew,      // the device has every part of the container, the same or newer
    NoPartNeeded,    // no part of the container is one the device takes and lacks
    BadPartId,       // a part's identification text cannot be read
    LineLost,
    BlockSize,       // the device reports a block size that cannot be used
};

// Why a download that had begun failed, where the loader knows it.
enum class DownloadFailure {
    Other,        // the device's answers, a lost line: the job's log tells
    FileChanged,  // the file changed, was replaced or removed while it was read
};

}  // namespace devlink::loader
