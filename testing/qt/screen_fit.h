#pragma once
// Whether a top-level window fits a screen: its frame inside the screen's
// available geometry and every shown control inside the window and the
// screen, or inside a scroll area whose room is. Widget tests run on the offscreen platform with the fake screens
// of fake_screens.json, each by its name there.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>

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

// The screens the windows were laid out for: 1024 x 768 and 1366 x 768.
inline constexpr const char* kSmallScreen = "small";
inline constexpr const char* kWideScreen = "wide";
// A 1920 x 1080 laptop at 150 % (1280 x 720) less a 32-pixel panel, and a
// netbook's 1024 x 600.
inline constexpr const char* kLaptopScreen = "laptop";
inline constexpr const char* kNetbookScreen = "netbook";
// All of them: every window of the suite fits each.
inline constexpr std::array<const char*, 4> kFakeScreenNames{kSmallScreen, kWideScreen, kLaptopScreen, kNetbookScreen};

// The fake screen of that name; null when the tests run without the fake
// screens' platform.
QScreen* FakeScreen(const char* name);

// Centres a shown window without an owner on `screen`, as the desktop
// centres it on a computer with that screen alone.
void CentreOn(QWidget* window, QScreen* screen);

// What does not fit, one line each; empty when everything fits. A window
// whose laid-out content needs more room than it has does not fit either.
// A control in a scroll area fits when the area's room lies on the screen
// and the area can scroll to every part of what it holds.
QStringList FitProblems(const QWidget* window);

}  // namespace lintor::testing
