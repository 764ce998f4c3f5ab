#pragma once
// The values in which the two builds of the device-link library differ. Code
// takes a Profile; only the library's entry layer chooses the build's own.
#include <cstddef>
#include <cstdint>

namespace devlink {

// The old build stores a measurement protocol as two fixed blocks after the
// two 160-byte header blocks; every build reads such a file.
inline constexpr std::size_t kOldMeasureBlockSize = 1024;
inline constexpr std::size_t kOldMeasureFileSize = 2 * 160 + 2 * kOldMeasureBlockSize;  // 2,368

struct Profile {
    int testerProtocolVersion;  // the link protocol version the tester must report
    int measureBlockIds;             // the block walk knows ids 0 .. measureBlockIds-1
    std::size_t measureFileSize;     // 0: a measurement file is as long as its protocol; else its fixed size
    std::size_t traceHeadRows;       // head rows a trace file's head table holds
};

inline constexpr Profile kNewBuild{
    .testerProtocolVersion = 4,
    .measureBlockIds = 86,
    .measureFileSize = 0,
    .traceHeadRows = 64,
};

inline constexpr Profile kOldBuild{
    .testerProtocolVersion = 3,
    .measureBlockIds = 38,
    .measureFileSize = kOldMeasureFileSize,
    .traceHeadRows = 32,
};

}  // namespace devlink
