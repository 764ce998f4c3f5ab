#pragma once
// The letters Alt presses the main window's toolbar and run strip buttons
// with, one for each caption a button takes. A button keeps its letter where
// its caption toggles (Review/Resume Test, Trace On/Off, Run/Abort Test), and
// no two buttons shown together share one, nor a strip button one of the
// menus (&Auto Test, &New, &Review, &Toolbar, &Print, &Exit), which show
// with the run strip while the toolbar is hidden.
#include <QString>

namespace lintor {

// The text for a strip button with this caption: the caption with its
// letter marked (common/button_caption.h).
QString StripButtonText(const QString& caption);

}  // namespace lintor
