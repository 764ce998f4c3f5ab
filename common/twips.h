#pragma once
// The forms' sizes and positions are kept in twips, the unit they were laid
// out in: 15 twips make a pixel at the usual 96 dots an inch.

namespace lintor {

inline constexpr int kTwipsPerPixel = 15;

}  // namespace lintor
