#pragma once
// How a label shows a result or a caption: its face and text colour go into
// its palette, so a change repaints that label alone; a style sheet set anew
// would re-style the label and fill the pixmap cache on every change.
#include <QLabel>
#include <cstdint>

#include "lintor/pages/report_model.h"

namespace lintor {

inline constexpr const char* kPassGlyph = "\u2714";
inline constexpr const char* kFailGlyph = "\u2718";

// Face and text colour, &HBBGGRR; nothing happens when the label has them.
void SetCellColours(QWidget* label, std::uint32_t face, std::uint32_t text);
// The text colour alone, over the face the label inherits.
void SetTextColour(QWidget* label, std::uint32_t text);

// A glyph cell in one of its four states: empty on light grey, the tick on
// light green, the cross on light red, the hourglass on light yellow.
void ShowGlyphCell(QLabel* cell, const report::ResultCell& result);

}  // namespace lintor
