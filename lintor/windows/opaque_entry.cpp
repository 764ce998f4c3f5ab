/*
 * Fills the rectangle to be repainted with the face colour before QLineEdit draws over it, because
 * with the opaque attribute set Qt no longer clears the background first.
 */
#include "lintor/windows/opaque_entry.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "common/bgr_color.h"

namespace lintor {

OpaqueEntry::OpaqueEntry(std::uint32_t face, QWidget* parent) : QLineEdit(parent), face_(BgrColor(face)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool OpaqueEntry::event(QEvent* event) {
    // The base class goes first, so the attribute is set after its polishing.
    const bool handled = QLineEdit::event(event);
    // Polishing by a style sheet takes the attribute away again.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return handled;
}

void OpaqueEntry::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), face_);
    QLineEdit::paintEvent(event);
}

}  // namespace lintor
