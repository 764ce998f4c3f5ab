#include "lintor/desktop/cursor_blink_rest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

#include "common/gui_time.h"

namespace lintor {

CursorBlinkRest::CursorBlinkRest(QObject* parent) : QObject(parent) {
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &CursorBlinkRest::Rest);
    QCoreApplication::instance()->installEventFilter(this);
    idle_.start(GuiTime::Ms(kCursorBlinkIdleMs));
}

CursorBlinkRest::~CursorBlinkRest() {
    if (QCoreApplication::instance() == nullptr) return;
    QCoreApplication::instance()->removeEventFilter(this);
    BlinkAgain();
}

bool CursorBlinkRest::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) Wake();
    return false;
}

// A flash time of 0 holds the cursor shown; every entry, the one with the
// focus too, takes a new flash time at once.
void CursorBlinkRest::Rest() {
    QStyleHints* hints = QGuiApplication::styleHints();
    flashMs_ = hints->cursorFlashTime();
    if (flashMs_ == 0) return;  // it does not blink
    resting_ = true;
    hints->setCursorFlashTime(0);
}

void CursorBlinkRest::Wake() {
    BlinkAgain();
    idle_.start(GuiTime::Ms(kCursorBlinkIdleMs));
}

void CursorBlinkRest::BlinkAgain() {
    if (!resting_) return;
    resting_ = false;
    QStyleHints* hints = QGuiApplication::styleHints();
    // A flash time set while the cursor rested stays.
    if (hints->cursorFlashTime() == 0) hints->setCursorFlashTime(flashMs_);
}

}  // namespace lintor
