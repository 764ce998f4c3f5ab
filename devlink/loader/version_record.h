#pragma once
// The version record a boot loader answers command 0x20 with: 256 bytes and a
// check byte, little-endian fields at fixed offsets, read byte by byte.
#include <cstddef>
#include <cstdint>

namespace devlink::loader::version_record {

inline constexpr std::size_t kSize = 256;
inline constexpr std::size_t kWithCheck = kSize + 1;
inline constexpr std::size_t kDefaultSize = 2049;  // the stored default record

inline constexpr std::size_t kSerialAt = 0;
inline constexpr std::size_t kDeviceCodeAt = 4;
inline constexpr std::size_t kLoaderMajorAt = 14, kLoaderMinorAt = 15;
inline constexpr std::size_t kStructureAt = 16;
inline constexpr std::size_t kSoftwareMajorAt = 18, kSoftwareMinorAt = 19;
inline constexpr std::size_t kTypeAt = 20, kCountryAt = 36, kOptionAt = 52, kCreationAt = 68, kFileNameAt = 84;
inline constexpr std::size_t kTextField = 16;
inline constexpr std::size_t kHardwareMinorAt = 100, kHardwareMajorAt = 101, kPcbOptionAt = 102;
inline constexpr std::size_t kStartAt = 103, kEndAt = 107, kBlockSizeAt = 111, kBlocksAt = 113;
inline constexpr std::size_t kPowerPcFieldsAt = 115;
inline constexpr std::size_t kSupportedCountAt = 117, kSupportedAt = 118;
inline constexpr std::size_t kExtensionCodesAt = 240;
inline constexpr std::uint32_t kExtensionFlag = 0x8000;  // in the device code: extension codes follow

inline constexpr std::uint16_t kStructureNone = 0, kStructureBlank = 0xFFFF;
inline constexpr std::uint16_t kStructureC166 = 0x0100, kStructurePowerPc = 0x0200;
inline constexpr std::uint16_t kDefaultBlockSize = 2048;

}  // namespace devlink::loader::version_record
