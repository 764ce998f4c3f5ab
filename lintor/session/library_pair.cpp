/*
 * Installs a library pair in two phases. InstallLibraryPair first reads each library from the
 * generation's folder and writes it under a staged name in the program folder, where a failure has
 * not yet touched the current pair. SwapInPair then renames the current files to their previous
 * names and the staged ones to the final names, recording each finished step so that undo can
 * reverse exactly those.
 */
#include "lintor/session/library_pair.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace lintor {

namespace fs = std::filesystem;

namespace {
constexpr const char* kStagedSuffix = ".staged";
constexpr const char* kPreviousSuffix = ".previous";

// Gives ".libdevlink.so.staged", for example. The file lies in the program folder itself because a
// rename cannot cross file systems.
fs::path Staged(const fs::path& programDir, const char* library) {
    return programDir / (std::string(".") + library + kStagedSuffix);
}
fs::path Previous(const fs::path& programDir, const char* library) {
    return programDir / (std::string(".") + library + kPreviousSuffix);
}
void RemoveStaged(const fs::path& programDir) {
    std::error_code ignored;
    for (const char* library : kPairLibraries) fs::remove(Staged(programDir, library), ignored);
}

// Renames within one folder: each replaces its file whole, and a program
// that has the old one mapped keeps its mapping. The old pair is moved
// aside first, so a failure half-way can put it back.
std::optional<PairFailure> SwapInPair(const fs::path& programDir, const RenameFile& rename) {
    std::vector<const char*> movedAside, movedIn;
    auto undo = [&](const fs::path& failed) {
        // Taken before anything else, since the removals and renames below may overwrite errno.
        const std::error_code error(errno, std::generic_category());
        std::error_code ignored;
        // A library that had no earlier file is not in movedAside, so this removal is what makes
        // it absent again.
        for (const char* library : movedIn) fs::remove(programDir / library, ignored);
        for (const char* library : movedAside)
            rename(Previous(programDir, library).c_str(), (programDir / library).c_str());
        RemoveStaged(programDir);
        return PairFailure{failed.string(), error};
    };
    for (const char* library : kPairLibraries) {
        const fs::path current = programDir / library;
        std::error_code unknown;
        // symlink_status does not follow links, so even a dangling link is moved aside. A library
        // that is not there is skipped, and undo will not try to restore it.
        if (!fs::exists(fs::symlink_status(current, unknown))) continue;
        if (rename(current.c_str(), Previous(programDir, library).c_str()) != 0) return undo(current);
        movedAside.push_back(library);
    }
    for (const char* library : kPairLibraries) {
        // If the second rename fails, movedIn holds only libdevlink.so: undo deletes that one,
        // then moves back each file listed in movedAside.
        if (rename(Staged(programDir, library).c_str(), (programDir / library).c_str()) != 0)
            return undo(programDir / library);
        movedIn.push_back(library);
    }
    std::error_code ignored;
    // The new pair is already in place, so a leftover previous file does not count as a failure.
    for (const char* library : movedAside) fs::remove(Previous(programDir, library), ignored);
    return std::nullopt;
}

std::error_code ReadError(platform::FileReadError error) {
    switch (error) {
        case platform::FileReadError::NotRegularFile: return std::make_error_code(std::errc::invalid_argument);
        case platform::FileReadError::TooLarge: return std::make_error_code(std::errc::file_too_large);
        // Both cases leave the switch and are reported as a missing file.
        case platform::FileReadError::CannotOpen:
        case platform::FileReadError::ReadFailed: break;
    }
    return std::make_error_code(std::errc::no_such_file_or_directory);
}
}  // namespace

// Any number other than kGenerationOlder selects new_dlls.
const char* PairFolder(int generation) { return generation == kGenerationOlder ? "old_dlls" : "new_dlls"; }

std::optional<PairFailure> InstallLibraryPair(const fs::path& programDir, int generation, const RenameFile& rename) {
    const fs::path from = programDir / PairFolder(generation);
    for (const char* library : kPairLibraries) {
        const std::string source = (from / library).string();
        platform::FileReadError readError{};
        const auto bytes = platform::ReadRegularFile(source, kMaxLibrarySize, &readError);
        std::error_code error = bytes ? platform::ReplaceFile(Staged(programDir, library).string(), *bytes)
                                      : ReadError(readError);
        // Also drops the copy staged for an earlier library. The failure names the source file
        // even when writing the staged copy went wrong.
        if (error) {
            RemoveStaged(programDir);
            return PairFailure{source, error};
        }
    }
    return SwapInPair(programDir, rename);
}

}  // namespace lintor
