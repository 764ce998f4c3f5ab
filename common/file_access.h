#pragma once
#include <string>

namespace lintor {

// True when the file can be opened for reading (a regular file that exists
// and that nobody holds in a way that refuses readers; a FIFO is refused
// at once instead of waiting for a writer).
bool CanOpenFile(const std::string& path);
// Leaves only the read permission bits (what "read-only" means for a report).
bool MakeReadOnly(const std::string& path);

}  // namespace lintor
