#pragma once
// Colours as the program names them: &HBBGGRR, blue in the high byte and
// red in the low one. Every colour goes through this one conversion.
#include <QColor>
#include <cstdint>

#include "common/colours.h"

namespace lintor {

QColor BgrColor(std::uint32_t bgr);

}  // namespace lintor
