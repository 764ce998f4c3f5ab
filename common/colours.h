#pragma once
// Colours as the program names them: &HBBGGRR, blue in the high byte and
// red in the low one (BgrColor turns them into screen colours).
#include <cstdint>

namespace lintor {

// Colours shared by several forms.
inline constexpr std::uint32_t kColourPassFace = 0x80FF80;
inline constexpr std::uint32_t kColourFailFace = 0x8080FF;
inline constexpr std::uint32_t kColourTimedOutFace = 0x80FFFF;
inline constexpr std::uint32_t kColourUntestedCell = 0xE0E0E0;
inline constexpr std::uint32_t kColourOutOfRangeText = 0x0000C0;
inline constexpr std::uint32_t kColourGoodText = 0x00C000;
inline constexpr std::uint32_t kColourBlack = 0x000000;
inline constexpr std::uint32_t kColourWhite = 0xFFFFFF;
inline constexpr std::uint32_t kColourYellow = 0x00FFFF;
inline constexpr std::uint32_t kColourCyan = 0xFFFF00;
inline constexpr std::uint32_t kColourFrame = 0x682800;
inline constexpr std::uint32_t kColourForm = 0x939691;
inline constexpr std::uint32_t kColourLabel = 0xC0C0C0;

}  // namespace lintor
