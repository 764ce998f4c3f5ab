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

// The fake screens, smallest first.
QList<QScreen*> FakeScreens();

// Centres a shown window without an owner on `screen`, as the desktop
// centres it on a computer with that screen alone.
void CentreOn(QWidget* window, QScreen* screen);

// What does not fit, one line each; empty when everything fits. A window
// whose laid-out content needs more room than it has does not fit either.
QStringList FitProblems(const QWidget* window);

}  // namespace lintor::testing
