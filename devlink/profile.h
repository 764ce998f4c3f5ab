#pragma once
// The values in which the two builds of the device-link library differ. Code
// takes a Profile; only the library's entry layer chooses the build's own.
#include <cstdint>

namespace devlink {

struct Profile {
    int testerProtocolVersion;  // the link protocol version the tester must report
};

inline constexpr Profile kNewBuild{
    .testerProtocolVersion = 4,
};

inline constexpr Profile kOldBuild{
    .testerProtocolVersion = 3,
};

}  // namespace devlink
