#pragma once
#include <string>

namespace lintor {

// True when the file can be opened for reading (it exists and nobody holds
// it in a way that refuses readers).
bool CanOpenFile(const std::string& path);
// Leaves only the read permission bits (what "read-only" means for a report).
bool MakeReadOnly(const std::string& path);

}  // namespace lintor
