#pragma once
// Why a firmware download could not start. Nothing has reached the tester
// then. The file's own faults are found when it is opened; the image's size
// before anything is sent.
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
};

}  // namespace devlink::loader
