#pragma once
// The device-link library pair of a tester generation, copied from its
// folder (old_dlls/ for generation 1, new_dlls/ for 2) into the program
// folder, where the program binds it. The two builds' records differ, so a
// mixed pair would corrupt memory: both copies are made beside their
// targets first, and only when both are complete is the old pair moved aside
// and the new one renamed in. A failure at any step leaves the old pair as
// it was: both files or neither.
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace lintor {

inline constexpr int kGenerationOlder = 1;
inline constexpr int kGenerationNewer = 2;
inline constexpr std::array<const char*, 2> kPairLibraries{"libdevlink.so", "libx75port.so"};
// Far above a library's size; a larger file is not one of ours.
inline constexpr std::size_t kMaxLibrarySize = 256u << 20;

// "old_dlls" or "new_dlls".
const char* PairFolder(int generation);

struct PairFailure {
    std::string file;  // the library that could not be copied
    std::error_code error;
};

// Renames a file as std::rename does: 0 or -1 with errno.
using RenameFile = std::function<int(const char* from, const char* to)>;

// Copies the generation's pair into `programDir`; nothing on success.
std::optional<PairFailure> InstallLibraryPair(const std::filesystem::path& programDir, int generation,
                                              const RenameFile& rename = std::rename);

}  // namespace lintor
