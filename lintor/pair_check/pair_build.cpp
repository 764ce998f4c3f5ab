/*
 * Each version is matched for equality against two known constants, and what matches neither
 * becomes Build::Unknown. DevLinkBuild and LinkBuild both return the build with its version as
 * text; PairMismatch decides by the build and uses the text just for its message.
 */
#include "lintor/pair_check/pair_build.h"

#include <cstdio>

#include "devlink/devlink.h"
#include "x75port/x75port.h"

namespace pair_check {

namespace {

constexpr unsigned kMinorBits = 16;
constexpr std::uint32_t kMinorMask = 0xFFFF;

const char* BuildName(Build build) {
    switch (build) {
        case Build::New: return "the new build";
        case Build::Old: return "the old build";
        case Build::Unknown: break;
    }
    return "of no build this suite knows";
}

std::string Described(const LibraryBuild& library) {
    return std::string(BuildName(library.build)) + " (" + library.version + ")";
}

}  // namespace

LibraryBuild DevLinkBuild(const std::string& versionText) {
    if (versionText == DEVLINK_VERSION_NEW_BUILD) return {Build::New, versionText};
    if (versionText == DEVLINK_VERSION_OLD_BUILD) return {Build::Old, versionText};
    return {Build::Unknown, versionText};
}

LibraryBuild LinkBuild(std::uint32_t version) {
    char text[16];
    // The high 16 bits are the major number, the low 16 the minor, padded to two digits:
    // 0x0002000B gives "2.11".
    std::snprintf(text, sizeof text, "%u.%02u", version >> kMinorBits, version & kMinorMask);
    if (version == X75PORT_VERSION_NEW_BUILD) return {Build::New, text};
    if (version == X75PORT_VERSION_OLD_BUILD) return {Build::Old, text};
    return {Build::Unknown, text};
}

std::optional<std::string> PairMismatch(const LibraryBuild& devlink, const std::string& linkPath,
                                        const LibraryBuild& link) {
    // Two Unknown builds are equal as well, so equality alone would pass them as a pair.
    if (devlink.build != Build::Unknown && devlink.build == link.build) return std::nullopt;
    return "it is " + Described(devlink) + ", but " + linkPath + " beside it is " + Described(link) +
           "; the two libraries of a pair come from one build";
}

}  // namespace pair_check
