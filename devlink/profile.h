#pragma once
// The values in which the two builds of the device-link library differ. Code
// takes a Profile; only the library's entry layer chooses the build's own.
#include <cstddef>
#include <cstdint>

#include "devlink/devlink.h"

namespace devlink {

// The old build stores a measurement protocol as two fixed blocks after the
// two 160-byte header blocks; every build reads such a file.
inline constexpr std::size_t kOldMeasureBlockSize = 1024;
inline constexpr std::size_t kOldMeasureFileSize = 2 * 160 + 2 * kOldMeasureBlockSize;  // 2,368

struct Profile {
    int testerProtocolVersion;        // the link protocol version the tester must report
    int measureBlockIds;              // the block walk knows ids 0 .. measureBlockIds-1
    std::size_t measureFileSize;      // 0: a measurement file is as long as its protocol; else its fixed size
    std::size_t traceHeadRows;        // head rows a trace file's head table holds
    bool remoteOnHasOption;           // the remote-on command carries the option byte
    const char* dllVersionText;       // what RequestDLLVersion answers
    std::size_t deviceRecordSize;     // bytes per GetDevices entry of the matching link library
    std::size_t identificationSize;   // identification bytes the connection keeps
    bool identityText;                // the identification becomes an identity text event
    bool mapLineTypes;                // SetupLine maps the line type to an interface code
    std::uint8_t setupLineMode;       // mode byte of SetupLine's line setup
    // The older generation's link and replies.
    bool askLinkVersion = false;      // a connection asks the link library's Version once
    bool structureProtocols = true;   // version-5 protocols become structure files
    bool olderReplyRouting = false;   // code 14 only as an interim test reply; code 16 has no rule
    bool numberForCode4 = false;      // Supplimentary's tester code 4 carries the number like code 23
    bool olderEventTexts = false;     // line found, incoming call, code 23 and 0x85 as the older tester reports them
};

// A build whose measurement files have a fixed size takes protocols in two
// fixed blocks into the old protocol object (devlink/files/old_measure_protocol.h).
constexpr bool FixedBlockProtocols(const Profile& profile) { return profile.measureFileSize != 0; }

inline constexpr Profile kNewBuild{
    .testerProtocolVersion = 4,
    .measureBlockIds = 86,
    .measureFileSize = 0,
    .traceHeadRows = 64,
    .remoteOnHasOption = true,
    .dllVersionText = DEVLINK_VERSION_NEW_BUILD,
    .deviceRecordSize = 12,
    .identificationSize = 71,
    .identityText = true,
    .mapLineTypes = true,
    .setupLineMode = 1,
};

inline constexpr Profile kOldBuild{
    .testerProtocolVersion = 3,
    .measureBlockIds = 38,
    .measureFileSize = kOldMeasureFileSize,
    .traceHeadRows = 32,
    .remoteOnHasOption = false,
    .dllVersionText = DEVLINK_VERSION_OLD_BUILD,
    .deviceRecordSize = 4,
    .identificationSize = 61,
    .identityText = false,
    .mapLineTypes = false,
    .setupLineMode = 0,
    .askLinkVersion = true,
    .structureProtocols = false,
    .olderReplyRouting = true,
    .numberForCode4 = true,
    .olderEventTexts = true,
};

}  // namespace devlink
