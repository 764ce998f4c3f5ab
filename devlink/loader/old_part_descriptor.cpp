/*
 * Reads the version numbers out of the descriptor's raw bytes into a PartIdentity, so that
 * VersionKey can compare older parts too, and builds the descriptor for a download that brings
 * none.
 */
#include "devlink/loader/old_part_descriptor.h"

#include <cstring>

#include "devlink/loader/boot_wire.h"
#include "platform/byte_order.h"

namespace devlink::loader::old_part {

namespace {
constexpr std::uint8_t kFirmwarePartId = 5;
}

PartIdentity Version(const PartDescriptor& d) {
    PartIdentity id;
    // All ones stays in fourth and fifth, which this descriptor does not have; the two texts are
    // then emptied.
    std::memset(&id, 0xFF, sizeof id);
    id.country[0] = 0;
    id.device[0] = 0;
    id.major = d.bytes[kMajorAt];
    id.minor = d.bytes[kMinorAt];
    id.build = platform::GetU16(d.bytes, kBuildAt);
    return id;
}

PartDescriptor Default() {
    PartDescriptor d;
    d.bytes[PartDescriptor::kIdAt] = kFirmwarePartId;
    d.bytes[PartDescriptor::kReadCommandAt] = kCmdReadBlock;
    d.bytes[PartDescriptor::kWriteCommandAt] = kCmdWriteBlock;
    platform::PutU32(d.bytes, kCheckValueAt, kNotGiven);
    return d;
}

}  // namespace devlink::loader::old_part
