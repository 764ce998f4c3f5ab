// The sheet's layout of a picture print, without a printer or a window.
#include "lintor/print/print_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lintor {
namespace {

TEST(PrintLayout, PicturesTakeTwoThirdsAtMostAndShrinkTogetherToFitTheFooter) {
    const print::Size sheet{4800, 6600};
    const int footer = 100;
    struct Case {
        std::vector<print::Size> pictures;
        bool shrunk;
    };
    const std::vector<Case> cases{
        {{{800, 300}, {800, 300}, {700, 300}}, false},   // wide pages: width-bound, well inside
        {{{800, 900}, {800, 1000}, {600, 1200}}, true},  // tall pages: two thirds each would overrun
        {{{800, 600}, {0, 0}, {800, 600}}, false},       // a page without area takes no room
    };
    for (const Case& c : cases) {
        const print::SheetLayout layout = print::PlacePictures(c.pictures, sheet, footer);
        ASSERT_EQ(layout.pictures.size(), c.pictures.size());
        int top = 0;
        double firstScale = 0;
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            const print::Placement& at = layout.pictures[i];
            const print::Size& p = c.pictures[i];
            EXPECT_EQ(at.top, top);
            top += at.height;
            EXPECT_LE(at.width, sheet.width / print::kSheetShare + 1);
            EXPECT_LE(at.height, sheet.height / print::kSheetShare + 1);
            EXPECT_NEAR(at.left, (sheet.width - at.width) / 2, 1);  // centred on its own margin
            if (p.width == 0) continue;
            const double scale = double(at.width) / p.width;
            EXPECT_NEAR(double(at.height) / p.height, scale, 0.01);
            const double partScale =
                std::min(sheet.width / double(p.width), sheet.height / double(p.height)) / print::kSheetShare;
            if (firstScale == 0) firstScale = scale / partScale;
            // One factor for all: each keeps the same share of its own scale.
            EXPECT_NEAR(scale / partScale, c.shrunk ? firstScale : 1.0, 0.01);
        }
        if (c.shrunk) {
            EXPECT_LT(firstScale, 0.99);
        }
        EXPECT_EQ(layout.footerLeft, layout.pictures.back().left);
        EXPECT_EQ(layout.footerTop, top + print::kFooterGap);
        EXPECT_LE(layout.footerTop + footer, sheet.height);
    }
}

}  // namespace
}  // namespace lintor
