#pragma once
// Message boxes wide enough for their caption. A box is as wide as its
// text, but the window manager's title bar also holds the window's icon and
// its buttons, and writes the caption in bold: a short text under a longer
// caption ("Lintor Com selection" over "No com port selected!") would show
// the caption cut short.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace portsetup {

// A title bar's room beside its text: the window's icon and three buttons
// with their spacing take about 80 px in a usual theme at the default
// font, and the rest is to spare.
inline constexpr int kTitleBarDecorationPx = 110;

// The width a window needs to show `caption` whole in its title bar.
int CaptionFitWidth(const QString& caption);

// Shows a modal message box with one OK button, at least CaptionFitWidth of
// its title wide.
void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text);

}  // namespace portsetup
