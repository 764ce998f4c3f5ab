#pragma once
// Why a COM port did not open. The link library says only that it could
// not create the device; the job that asked for the port tells its caller
// which device the port map names and the system's reason, found by opening
// that device once more the way the link does.
#include <cstdint>
#include <string>

namespace devlink {

// Said when the second try opens the device: the link failed after the open.
inline constexpr const char* kPortOpensNow = "the device opens, but the link did not start on it";
// Said for a number below 1, which names no device.
inline constexpr const char* kNoSuchPort = "no such COM port";

struct PortOpenFailure {
    std::string device;  // what COM<port> maps to; "" for a number that names none
    std::string reason;  // the system's text for the failed open
};

PortOpenFailure WhyPortDoesNotOpen(std::int32_t port);

}  // namespace devlink
