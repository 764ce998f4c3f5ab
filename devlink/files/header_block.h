#pragma once
// The two 160-byte header blocks that open every measurement file of
// versions 2 to 4, in either build: four text fields of 40 bytes each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_order.h"

namespace devlink {

inline constexpr std::size_t kHeaderFields = 4;
inline constexpr std::size_t kHeaderFieldSize = 40;
inline constexpr std::size_t kHeaderBlockSize = kHeaderFields * kHeaderFieldSize;  // 160
inline constexpr std::size_t kFileHeaderSize = 2 * kHeaderBlockSize;                 // 320

using HeaderBlock = std::array<std::string, kHeaderFields>;

inline HeaderBlock MakeHeaderBlock(std::string_view text1, std::string_view text2, std::string_view text3,
                                   std::string_view text4) {
    return {std::string(text1), std::string(text2), std::string(text3), std::string(text4)};
}

inline void ReadHeaderBlock(std::span<const std::uint8_t> image, std::size_t at, HeaderBlock& block) {
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::string(platform::GetText(image, at + i * kHeaderFieldSize, kHeaderFieldSize));
}

inline void WriteHeaderBlock(std::span<std::uint8_t> buffer, std::size_t at, const HeaderBlock& block) {
    for (std::size_t i = 0; i < block.size(); ++i)
        platform::PutText(buffer, at + i * kHeaderFieldSize, kHeaderFieldSize, block[i]);
}

}  // namespace devlink
