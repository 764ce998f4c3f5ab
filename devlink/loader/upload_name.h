#pragma once
// Where an upload goes: the folder, then the device's file name from its
// 16-byte field (up to the first zero) with the family's suffix. The name
// comes from the tester, so only letters, digits and "_-+. " are kept: it
// cannot name a folder or leave the given one.
#include <cstdint>
#include <string>

namespace devlink::loader {

inline constexpr std::size_t kDeviceNameField = 16;

std::string UploadFileName(const std::uint8_t (&field)[kDeviceNameField], const char* suffix);
// folder + "/" (left out when the folder ends with one) + the file name.
std::string UploadPath(const char* folder, const std::uint8_t (&field)[kDeviceNameField], const char* suffix);

}  // namespace devlink::loader
