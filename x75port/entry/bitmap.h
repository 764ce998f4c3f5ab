/*
 * Declares the 126-byte library bitmap whose address GetBitmap returns to callers.
 */
#pragma once
#include <cstddef>
#include <cstdint>

namespace x75 {

inline constexpr std::size_t kLibraryBitmapSize = 126;
extern const std::uint8_t kLibraryBitmap[kLibraryBitmapSize];

}  // namespace x75
