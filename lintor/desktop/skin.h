#pragma once
// The program's skin. On Windows a skin manager drew the window's frame and
// menu bar in the program's colours; here the desktop draws the title bar,
// so the skin is a style sheet on what the program draws itself: the menu
// bar, the window's face, and the toolbar strip, the caption row of this
// window, which takes the caption font.
#include <QFont>
#include <QString>
#include <cstdint>

class QWidget;

namespace lintor {

// The skin's values, &HBBGGRR, in the order the start sets them.
inline constexpr std::uint32_t kSkinActiveText = 0xFFFFFF;   // a chosen menu's text
inline constexpr std::uint32_t kSkinActiveFace = 0xCC3333;   // a chosen menu's face
inline constexpr std::uint32_t kSkinMenuText = 0xFFFFFF;
inline constexpr std::uint32_t kSkinPressedFace = 0xFF0000;  // a menu while pressed
inline constexpr std::uint32_t kSkinBorder = 0x000000;
inline constexpr std::uint32_t kSkinFace = 0x682800;         // menu bar and window face

// The text of a disabled input (a button, an entry, a choice, a tick box or
// an option), whatever colour it has while it can be used: grey, so that it
// looks disabled, yet dark enough to read on the light faces these are drawn
// on (5.5:1 on a disabled entry's grey, 6.4:1 on white). Review disables
// every input of the pages, and what they show there is the report's.
// Only the colour: each keeps its size and frame.
inline constexpr std::uint32_t kSkinDisabledText = 0x5F5F5F;

// The focus ring around the control with the keyboard focus
// (focus_ring.h): black where the window around it is light, yellow where
// it is dark.
inline constexpr std::uint32_t kSkinFocusOnLight = 0x000000;
inline constexpr std::uint32_t kSkinFocusOnDark = 0x00FFFF;

inline constexpr const char* kSkinFontFamily = "MS Sans Serif";
inline constexpr double kSkinFontPoints = 9.75;

// "MS Sans Serif" 9.75 bold, or the desktop's sans serif in its place.
QFont CaptionFont();
// "MS Sans Serif" 9.75.
QFont MenuFont();

// The style sheet the skin gives a form whose object name is `formName`.
QString SkinStyleSheet(const QString& formName);

// Applies the skin to a form: its face, its menu bar and its toolbar strip.
void Skin(QWidget* form);

// What the skin gives every window of the program, once for the program:
// the focus ring (focus_ring.h) and Enter pressing the focused button
// (enter_presses_button.h). Later calls change nothing.
void SkinEveryWindow();

}  // namespace lintor
