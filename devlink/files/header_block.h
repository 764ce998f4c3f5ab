#pragma once
// The two 160-byte header blocks that open every measurement file of
// versions 2 to 4, in either build: four text fields of 40 bytes each; and
// the version layout both builds read after them.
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

// Protocol versions 2 to 4; only version 4 is split into blocks.
inline constexpr int kFirstMeasureVersion = 2;
inline constexpr int kBlockMeasureVersion = 4;
inline constexpr std::size_t kMeasureVersionHeadSize = 4;  // version byte and three bytes ahead of the blocks
inline constexpr std::size_t kMinFixedFirstPart = 87;      // a version-2/3 first part is longer than 86 bytes
inline constexpr std::size_t kMaxVersion2File = 2000;
inline constexpr std::size_t kVersion2FirstPart = 162;
inline constexpr std::size_t kVersion2SecondPart = 251;

constexpr bool IsSupportedMeasureVersion(int v) { return v >= kFirstMeasureVersion && v <= kBlockMeasureVersion; }

// A version-2 file's data: a 162-byte first part, then a 251-byte second
// part, each handed on only when whole. Returns the bytes left over.
template <class First, class Second>
std::size_t SplitVersion2Data(std::span<const std::uint8_t> data, First&& first, Second&& second) {
    std::size_t remaining = data.size();
    if (remaining < kVersion2FirstPart) return remaining;
    first(data.first(kVersion2FirstPart));
    remaining -= kVersion2FirstPart;
    if (remaining < kVersion2SecondPart) return remaining;
    second(data.subspan(kVersion2FirstPart, kVersion2SecondPart));
    return remaining - kVersion2SecondPart;
}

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
