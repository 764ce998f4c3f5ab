/*
 * Works in two passes: the first finds each picture's scale and the total height, the second
 * places the pictures from the top down. Between them one factor reduces the scales if the total
 * exceeds the room above the footer.
 */
#include "lintor/print/print_layout.h"

#include <algorithm>

namespace lintor::print {

SheetLayout PlacePictures(const std::vector<Size>& pictures, Size sheet, int footerHeight) {
    std::vector<double> scales;
    double stacked = 0;
    for (const Size& p : pictures) {
        double scale = 0;
        // A zero side would divide by zero; scale 0 gives an empty placement and keeps the indices
        // aligned.
        if (p.width > 0 && p.height > 0)
            scale = std::min(sheet.width / double(p.width) / kSheetShare, sheet.height / double(p.height) / kSheetShare);
        scales.push_back(scale);
        stacked += static_cast<int>(scale * p.height);
    }
    const double room = sheet.height - kFooterGap - footerHeight;
    if (stacked > room && stacked > 0) {
        // On a sheet 6600 high with a footer of 100 the room is 6490, so pictures stacked to 12000
        // shrink by about 0.54.
        const double shrink = std::max(0.0, room) / stacked;
        for (double& s : scales) s *= shrink;
    }
    SheetLayout layout;
    int top = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Placement at;
        at.width = static_cast<int>(scales[i] * pictures[i].width);
        at.height = static_cast<int>(scales[i] * pictures[i].height);
        at.left = (sheet.width - at.width) / 2;
        at.top = top;
        top += at.height;
        layout.pictures.push_back(at);
        layout.footerLeft = at.left;
    }
    layout.footerTop = top + kFooterGap;
    return layout;
}

}  // namespace lintor::print
