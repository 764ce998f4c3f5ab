#pragma once
// How far two screen colours stand apart, as the web's accessibility
// guidelines (WCAG 2) measure it: the contrast ratio of their relative
// luminances, from 1:1 (the same) to 21:1 (black and white). Text wants at
// least 4.5:1 on its face, a focus ring 3:1 on what lies around it.
#include <QColor>

namespace lintor {

// The relative luminance of a colour: 0 for black, 1 for white.
double Luminance(const QColor& colour);
// The contrast ratio of two luminances, and of two colours.
double ContrastOfLuminances(double a, double b);
double Contrast(const QColor& a, const QColor& b);

}  // namespace lintor
