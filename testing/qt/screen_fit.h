#pragma once
// Whether a top-level window fits a screen: its frame inside the screen's
// available geometry and every shown button inside the window and the
// screen. Widget tests run on the offscreen platform with two fake screens
// (fake_screens.json: 1024 x 768 and 1366 x 768).
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QScreen;
class QWidget;

namespace lintor::testing {

// The offscreen platform's frame is a thin border without a title bar; a
// window manager's title bar is at most this high.
inline constexpr int kTitleBarAllowancePx = 30;

// What a window manager's title bar takes beside its text: openbox's icon
// and three buttons with their spacing take about 70 px at the default
// font, measured under Xvfb at 1366 x 768.
inline constexpr int kTitleBarDecorationAllowancePx = 80;

// Whether a window `width` wide shows `caption` whole in a title bar, which
// writes it in bold at the application's font.
bool CaptionFits(const QString& caption, int width);

// The fake screens, smallest first.
QList<QScreen*> FakeScreens();

// Centres a shown window without an owner on `screen`, as the desktop
// centres it on a computer with that screen alone.
void CentreOn(QWidget* window, QScreen* screen);

// What does not fit, one line each; empty when everything fits. A window
// whose laid-out content needs more room than it has does not fit either.
QStringList FitProblems(const QWidget* window);

}  // namespace lintor::testing
