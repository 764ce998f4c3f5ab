#pragma once
// Why a firmware download could not start (nothing has reached the tester
// then), or why a command failed once it had begun. The file's own faults
// are found when it is opened; the parts to send and the image's size before
// anything is sent; a file that changes when its blocks are read.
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

// Why a command failed once it had begun, where the loader knows it.
enum class JobFailure {
    Other,
    FileChanged,     // the file changed, was replaced or removed while it was read
    FileUnreadable,  // the unchanged file could not be read
    LineLost,        // the line went, or the port took no more bytes
    NoAnswer,        // the device stopped answering: the waits of a request ran out
    Refused,         // the device kept answering a request negatively
};

}  // namespace devlink::loader
