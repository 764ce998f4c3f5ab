/*
 * Checks that a number written as 0xBBGGRR comes out as a QColor with its three channels in the
 * right places.
 */
#include "common/bgr_color.h"

#include <gtest/gtest.h>

namespace lintor {
namespace {

TEST(BgrColor, BlueIsTheHighByteAndRedTheLowOne) {
    struct Case {
        std::uint32_t bgr;
        int r, g, b;
    };
    for (const Case& c : {Case{0x0000C0, 0xC0, 0, 0}, Case{0x00C000, 0, 0xC0, 0}, Case{0x8080FF, 0xFF, 0x80, 0x80},
                          Case{0x682800, 0x00, 0x28, 0x68}, Case{0x00FFFF, 0xFF, 0xFF, 0}}) {
        // 0x682800 splits into blue 0x68, green 0x28 and red 0x00, so swapped channels would show.
        const QColor colour = BgrColor(c.bgr);
        EXPECT_EQ(colour.red(), c.r) << std::hex << c.bgr;
        EXPECT_EQ(colour.green(), c.g) << std::hex << c.bgr;
        EXPECT_EQ(colour.blue(), c.b) << std::hex << c.bgr;
    }
}

}  // namespace
}  // namespace lintor
