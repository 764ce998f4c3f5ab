/*
 * Turns a rate-dependent wait into milliseconds, capped at INT32_MAX: 77000 at 9600 Bd plus 1000
 * gives 8 + 1000 = 1008.
 */
#include "devlink/loader/loader_profile.h"

#include "devlink/loader/boot_wire.h"

namespace devlink::loader {

std::int32_t RateWait(std::uint64_t perBaud, std::uint32_t baud, std::uint32_t extraMs) {
    const std::uint64_t rate = baud != 0 ? baud : kStartRate;
    const std::uint64_t ms = perBaud / rate + extraMs;
    return ms > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(ms);
}

}  // namespace devlink::loader
