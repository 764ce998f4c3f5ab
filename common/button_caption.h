#pragma once
// A button's caption and the letter Alt presses it with. The text a button
// is given marks that letter with a '&' before it, which Qt draws as an
// underline and does not show; "&&" stands for a '&' of the caption itself
// ("Save && Exit" shows "Save & Exit"). Code that compares a button's
// caption takes it without the mark.
#include <QString>

class QAbstractButton;

namespace lintor {

// `caption` with the first `letter` in it marked. A caption without that
// letter stays as it is.
QString WithMnemonic(const QString& caption, QChar letter);

// The text without its mark ("&&" stays as it is).
QString WithoutMnemonic(const QString& text);

// The button's caption as designed: its text without the mark.
QString CaptionOf(const QAbstractButton* button);

}  // namespace lintor
