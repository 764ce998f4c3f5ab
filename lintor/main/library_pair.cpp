/*
 * Installs one generation's libraries into the program folder in two passes. The first copies each
 * file to a staged name; the second renames the staged files over the ones in use. A missing or
 * unreadable source is therefore found before a library in use is touched.
 */
#include "lintor/main/library_pair.h"

#include <cerrno>
#include <cstdio>

#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace lintor {

namespace fs = std::filesystem;

namespace {
constexpr const char* kStagedSuffix = ".staged";

// For a library x.so this gives .x.so.staged, directly in the program folder so that the later
// rename stays on one file system.
fs::path Staged(const fs::path& programDir, const char* library) {
    return programDir / (std::string(".") + library + kStagedSuffix);
}

std::error_code ReadError(platform::FileReadError error) {
    switch (error) {
        case platform::FileReadError::NotRegularFile: return std::make_error_code(std::errc::invalid_argument);
        case platform::FileReadError::TooLarge: return std::make_error_code(std::errc::file_too_large);
        case platform::FileReadError::CannotOpen:
        case platform::FileReadError::ReadFailed: break;
    }
    return std::make_error_code(std::errc::no_such_file_or_directory);
}
}  // namespace

// Any value other than kGenerationOlder selects the newer folder.
const char* PairFolder(int generation) { return generation == kGenerationOlder ? "old_dlls" : "new_dlls"; }

std::optional<PairFailure> InstallLibraryPair(const fs::path& programDir, int generation) {
    const fs::path from = programDir / PairFolder(generation);
    auto removeStaged = [&] {
        // Errors are ignored because some staged files may not exist yet or may already have been
        // renamed.
        std::error_code ignored;
        for (const char* library : kPairLibraries) fs::remove(Staged(programDir, library), ignored);
    };
    for (const char* library : kPairLibraries) {
        const std::string source = (from / library).string();
        platform::FileReadError readError{};
        // readError has meaning only when no bytes come back, so it is consulted only then.
        const auto bytes = platform::ReadRegularFile(source, kMaxLibrarySize, &readError);
        std::error_code error = bytes ? platform::ReplaceFile(Staged(programDir, library).string(), *bytes)
                                      : ReadError(readError);
        if (error) {
            removeStaged();
            return PairFailure{source, error};
        }
    }
    // Renames within one folder: each replaces its file whole, and a program
    // that has the old one mapped keeps its mapping.
    for (const char* library : kPairLibraries) {
        const fs::path staged = Staged(programDir, library);
        if (std::rename(staged.c_str(), (programDir / library).c_str()) != 0) {
            // errno is taken before removeStaged runs, whose own calls could overwrite it.
            const std::error_code error(errno, std::generic_category());
            removeStaged();
            return PairFailure{staged.string(), error};
        }
    }
    return std::nullopt;
}

}  // namespace lintor
