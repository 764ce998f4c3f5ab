/*
 * Filters the events of the whole application and turns a plain Enter on a focused, enabled push
 * button into a click, swallowing the key so that nothing else acts on it.
 */
#include "lintor/desktop/enter_presses_button.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace lintor {

EnterPressesButton::EnterPressesButton(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool EnterPressesButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The keypad's Enter arrives with KeypadModifier set, so that one is ignored; Ctrl+Enter or
    // Shift+Enter goes on as usual.
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr || !button->hasFocus() || !button->isEnabled()) return false;
    // A held key presses once, as Space does.
    if (!key->isAutoRepeat()) button->animateClick();
    // Repeats are swallowed too, or a dialog would give them to its default button.
    return true;
}

}  // namespace lintor
