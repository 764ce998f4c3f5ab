#pragma once
// How readable a widget's text is as it is drawn: the contrast of two
// screen colours (common/colour_contrast.h), and the colours a widget draws
// where it writes its text.
#include <QColor>
#include <QRect>
#include <QString>

#include "common/colour_contrast.h"

class QWidget;

namespace lintor::testing {

inline constexpr double kReadableContrast = 4.5;  // WCAG AA for text of normal size
inline constexpr double kVisibleContrast = 3.0;   // WCAG AA for what is no text (a focus ring)

// The relative luminance of a screen colour, and the contrast ratio of two.
using lintor::Contrast;
using lintor::Luminance;

// The text a widget shows, where it shows one (a group box: its title).
QString TextOf(QWidget* widget);

// Where a widget writes its text, in its own coordinates.
QRect TextArea(QWidget* widget);

// The colours below are taken from the window as it is drawn, the faces of
// the widgets behind the text included.

// The colour most of a widget's text area is drawn in: its face.
QColor FaceBehindText(QWidget* widget);

// The darkest colour drawn where a widget writes its text: the text's own
// colour wherever a stroke covers whole pixels.
QColor DarkestTextPixel(QWidget* widget);

// The colour drawn where a widget writes its text that stands out most from
// `face`: the text's own colour, dark on a light face or light on a dark one.
QColor StrongestTextPixel(QWidget* widget, const QColor& face);

}  // namespace lintor::testing
