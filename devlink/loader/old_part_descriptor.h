#pragma once
// The older generation's 13-byte part descriptor: part id, read and write
// block commands, the version as numbers (major, minor, 16-bit build), a
// check value, the option flags and one byte carried unchanged. Inside the
// library it rides in the first 13 bytes of a PartDescriptor (the rest
// zero), so the job and the records serve both generations.
#include <cstddef>
#include <cstdint>

#include "devlink/loader/part_identity.h"
#include "devlink/loader/transfer_record.h"

namespace devlink::loader::old_part {

inline constexpr std::size_t kSize = 13;
inline constexpr std::size_t kMajorAt = 3, kMinorAt = 4, kBuildAt = 5;
inline constexpr std::size_t kCheckValueAt = 7;
inline constexpr std::size_t kOptionsAt = 11;  // with the carried byte, shown as one 16-bit value

// Option flags.
inline constexpr std::uint8_t kKeepNewer = 0x01;        // do not replace a newer version on the device
inline constexpr std::uint8_t kFlashCopy = 0x02;        // copied to flash after the download
inline constexpr std::uint8_t kSettleAfterLast = 0x08;  // wait longer after the last block

inline std::uint8_t Options(const PartDescriptor& d) { return d.bytes[kOptionsAt]; }

// The version fields as a PartIdentity (no country, no device).
PartIdentity Version(const PartDescriptor& d);

// The descriptor of a download without one: part id 5, the usual block commands, check value all ones.
PartDescriptor Default();

}  // namespace devlink::loader::old_part
