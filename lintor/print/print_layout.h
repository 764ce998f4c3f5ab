#pragma once
// Where the pictures of the three test pages go on the printed sheet: each
// scaled to at most two thirds of the sheet either way, keeping its aspect,
// centred on its own left margin, one under the other, with the footer line
// under the last one. When the pictures and the footer would overrun the
// printable height, all of them shrink by one factor.
#include <vector>

namespace lintor::print {

// Gap between the last picture and the footer line, in printer pixels.
inline constexpr int kFooterGap = 10;
// A picture fills at most 1 / 1.5 of the sheet in either direction.
inline constexpr double kSheetShare = 1.5;

struct Size {
    int width = 0;
    int height = 0;
};

struct Placement {
    int left = 0, top = 0, width = 0, height = 0;
};

struct SheetLayout {
    std::vector<Placement> pictures;
    int footerLeft = 0;  // the last picture's left margin
    int footerTop = 0;
};

// `sheet` is the printable area in printer pixels; pictures without area
// take no room.
SheetLayout PlacePictures(const std::vector<Size>& pictures, Size sheet, int footerHeight);

}  // namespace lintor::print
