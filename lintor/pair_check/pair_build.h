#pragma once
// Which build each library of a pair comes from, by what it answers: the
// device link its version text (RequestDLLVersion), the link library its
// version number (Version). The two builds' records differ, so the two
// libraries of a pair must come from one build.
#include <cstdint>
#include <optional>
#include <string>

namespace pair_check {

enum class Build { Unknown, New, Old };

struct LibraryBuild {
    Build build = Build::Unknown;
    std::string version;  // as the library answers it, for messages
};

LibraryBuild DevLinkBuild(const std::string& versionText);
LibraryBuild LinkBuild(std::uint32_t version);

// Why the device link at `devlinkPath` and the link library at `linkPath`
// are no pair: a build that cannot be told, or two builds; nothing when both
// come from one build.
std::optional<std::string> PairMismatch(const LibraryBuild& devlink, const std::string& linkPath,
                                        const LibraryBuild& link);

}  // namespace pair_check
