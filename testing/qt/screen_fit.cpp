#include "testing/qt/screen_fit.h"

#include <QFont>
#include <QFontMetrics>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace lintor::testing {

bool CaptionFits(const QString& caption, int width) {
    QFont bold = QGuiApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + kTitleBarDecorationAllowancePx <= width;
}

QScreen* FakeScreen(const char* name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name)) return screen;
    return nullptr;
}

void CentreOn(QWidget* window, QScreen* screen) {
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    window->move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
}

namespace {
QString Describe(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
}  // namespace

namespace {
// A widget the user works: a button, a tick box, an option, an entry, a
// choice, a slider or a list, but not a part of another (the entry of a
// choice box, the arrows of a tab row) nor a scroll area's own bar.
bool IsControl(const QWidget* widget, const QWidget* window) {
    const bool control = qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
                         qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
                         qobject_cast<const QAbstractItemView*>(widget) ||
                         (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
    if (!control) return false;
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != window; up = up->parentWidget())
        if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractSpinBox*>(up) ||
            qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QTabBar*>(up))
            return false;
    return true;
}

// The scroll area that scrolls `widget` into view, if any.
const QScrollArea* ScrollingArea(const QWidget* widget, const QWidget* window) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != window; up = up->parentWidget())
        if (auto* area = qobject_cast<const QScrollArea*>(up); area != nullptr && area->widget() != nullptr &&
                                                                 area->widget()->isAncestorOf(widget))
            return area;
    return nullptr;
}

QRect GlobalRect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

// Whether `area` lets the user scroll to every part of its content.
bool ScrollsWhole(const QScrollArea* area) {
    const QSize content = area->widget()->size();
    const QSize room = area->viewport()->size();
    return (content.width() <= room.width() || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) &&
           (content.height() <= room.height() || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
}
}  // namespace

QStringList FitProblems(const QWidget* window) {
    QStringList problems;
    const QScreen* screen = window->screen();
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QString name = window->objectName();
    if (!available.contains(frame))
        problems << QString("%1: frame %2 outside %3").arg(name, Describe(frame), Describe(available));
    const QRect inner = window->geometry();
    const QSize needed = window->minimumSizeHint();
    if (needed.width() > inner.width() || needed.height() > inner.height())
        problems << QString("%1: content needs %2x%3, window is %4").arg(name).arg(needed.width()).arg(needed.height())
                        .arg(Describe(inner));
    auto onScreen = [&](const QRect& rect) { return inner.contains(rect) && available.contains(rect); };
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || !IsControl(control, window)) continue;
        const QString what = QString("%1: %2 %3").arg(name, control->metaObject()->className(), control->objectName());
        // A control in a scroll area is reached by scrolling: the area's
        // room must be on the screen and scroll over all of its content.
        if (const QScrollArea* area = ScrollingArea(control, window)) {
            const QRect room = GlobalRect(area->viewport());
            if (!onScreen(room))
                problems << QString("%1 scrolls in %2 at %3 outside window %4")
                                .arg(what, area->objectName(), Describe(room), Describe(inner));
            else if (!ScrollsWhole(area))
                problems << QString("%1 in %2, which cannot scroll to it").arg(what, area->objectName());
            continue;
        }
        const QRect rect = GlobalRect(control);
        if (!onScreen(rect))
            problems << QString("%1 at %2 outside window %3").arg(what, Describe(rect), Describe(inner));
    }
    return problems;
}

}  // namespace lintor::testing
