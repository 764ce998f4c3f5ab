#pragma once
// CRC-16/CCITT-FALSE (polynomial 0x1021, no reflection) by a 256-entry
// table, most significant bit first. It guards the header of .BI2 files.
#include <cstddef>
#include <cstdint>

namespace devlink::loader {

inline constexpr std::uint16_t kCrc16Start = 0xFFFF;

// The CRC of n bytes from `start`, exclusive-or `final`.
std::uint16_t CalcCrc16(const std::uint8_t* data, std::size_t n, std::uint16_t start, std::uint16_t final);

}  // namespace devlink::loader
