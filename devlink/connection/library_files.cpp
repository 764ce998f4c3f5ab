// The file objects of the library's own build. The measurement-protocol and
// trace-file classes plug in here; until they are part of the build a
// connection receives protocols without saving them and makes no trace.
#include "devlink/connection/measurement_files.h"
#include "devlink/profile.h"

namespace devlink {

FileFactory LibraryFiles(const Profile&) {
    return {};
}

}  // namespace devlink
