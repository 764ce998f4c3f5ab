/*
 * Compares contrast ratios and the two ends of the luminance scale with known values.
 */
#include "common/colour_contrast.h"

#include <gtest/gtest.h>

namespace lintor {
namespace {

// Pairs whose ratios the guidelines' own examples and tools give.
TEST(ColourContrast, KnownPairs) {
    struct Case {
        const char* a;
        const char* b;
        double ratio;
    };
    const Case cases[] = {
        {"#000000", "#ffffff", 21.0}, {"#ffffff", "#000000", 21.0}, {"#808080", "#808080", 1.0},
        {"#777777", "#ffffff", 4.48}, {"#0000ff", "#ffffff", 8.59}, {"#ff0000", "#ffffff", 4.0},
    };
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21 in either order. The tolerance covers
    // ratios given to two decimals.
    for (const Case& c : cases) EXPECT_NEAR(Contrast(QColor(c.a), QColor(c.b)), c.ratio, 0.01) << c.a << " " << c.b;
    EXPECT_DOUBLE_EQ(Luminance(Qt::black), 0.0);
    EXPECT_DOUBLE_EQ(Luminance(Qt::white), 1.0);
}

}  // namespace
}  // namespace lintor
