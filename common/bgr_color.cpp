/*
 * Splits a colour number into QColor's red, green and blue; bits above the low 24 are ignored, so
 * 0x80FFFF gives 255, 255, 128.
 */
#include "common/bgr_color.h"

namespace lintor {

namespace {
constexpr unsigned kByteMask = 0xFF;
constexpr unsigned kGreenShift = 8;
constexpr unsigned kBlueShift = 16;
}  // namespace

QColor BgrColor(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & kByteMask), static_cast<int>((bgr >> kGreenShift) & kByteMask),
                  static_cast<int>((bgr >> kBlueShift) & kByteMask));
}

}  // namespace lintor
