/*
 * Supplies one help pointer and recognises it again, so the pointer doubles as the sign that a
 * click gives help.
 */
#include "lintor/windows/help_cursor.h"

#include <QWidget>

namespace lintor {

const QCursor& HelpCursor() {
    static const QCursor cursor(Qt::PointingHandCursor);
    return cursor;
}

bool ShowsHelpCursor(const QWidget* widget) {
    // cursor() may return a parent's pointer, so the widget must have one set itself.
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == HelpCursor().shape();
}

}  // namespace lintor
