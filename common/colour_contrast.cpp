#include "common/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace lintor {

namespace {
// A screen value (sRGB, 0 to 1) as linear light.
double Linear(double value) {
    constexpr double kLinearBelow = 0.04045, kSlope = 12.92, kOffset = 0.055, kGamma = 2.4;
    return value <= kLinearBelow ? value / kSlope : std::pow((value + kOffset) / (1 + kOffset), kGamma);
}
}  // namespace

double Luminance(const QColor& colour) {
    constexpr double kRed = 0.2126, kGreen = 0.7152, kBlue = 0.0722;
    return kRed * Linear(colour.redF()) + kGreen * Linear(colour.greenF()) + kBlue * Linear(colour.blueF());
}

double ContrastOfLuminances(double a, double b) {
    constexpr double kFlare = 0.05;  // the screen's own light on the darker colour
    return (std::max(a, b) + kFlare) / (std::min(a, b) + kFlare);
}

double Contrast(const QColor& a, const QColor& b) { return ContrastOfLuminances(Luminance(a), Luminance(b)); }

}  // namespace lintor
