#pragma once
// Fonts, layout metrics and placement that keep the program's windows at
// their designed sizes, which were laid out for a 1024 x 768 screen with an
// 8-point dialog font: the desktop's larger default font and roomy layout
// spacing would make the test pages taller than such a screen.
#include <QMargins>

class QRect;
class QScrollArea;
class QWidget;

namespace lintor {

// The designed dialog font ("MS Sans Serif" 8.25) and the spacing that goes
// with it.
inline constexpr double kDesignFontPoints = 8.25;
inline constexpr int kDesignSpacingPx = 2;
inline constexpr int kDesignMarginPx = 4;

// Gives `form` and its children the designed font; fonts set by a widget's
// own style sheet stay.
void ApplyDesignFont(QWidget* form);

// Gives `area`'s layout and every layout under it the designed spacing and
// margins.
void ApplyDesignSpacing(QWidget* area);

// Lets `widget` keep its room in its layout while hidden, so that hiding it
// moves nothing else.
void KeepRoomWhenHidden(QWidget* widget);

// Puts `content` in a scroll area of `parent` that shows it whole where
// there is room and scrolls it where the window is smaller than it: on a
// scaled laptop screen the strips around it stay on the screen.
QScrollArea* ScrollWhenShort(QWidget* content, QWidget* parent);

// The width of the window manager's frame around a top-level window; zero
// sides before the window has been shown on a desktop.
QMargins FrameMargins(const QWidget* window);

// Shrinks `window` where its frame would be larger than `area` and moves it
// so that the top of its frame lies at `top` (inside `area`) and it is
// centred across `area`.
void PlaceInside(QWidget* window, const QRect& area, int top);

}  // namespace lintor
