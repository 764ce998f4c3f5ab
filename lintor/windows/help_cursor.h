#pragma once
// The pointer over every cell, label and frame caption that offers help
// on a click: one shared cursor for all forms.
#include <QCursor>

namespace lintor {

const QCursor& HelpCursor();
bool ShowsHelpCursor(const class QWidget* widget);

}  // namespace lintor
