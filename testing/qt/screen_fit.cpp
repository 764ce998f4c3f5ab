#include "testing/qt/screen_fit.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace lintor::testing {

bool CaptionFits(const QString& caption, int width) {
    QFont bold = QGuiApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + kTitleBarDecorationAllowancePx <= width;
}

QList<QScreen*> FakeScreens() {
    QList<QScreen*> screens = QGuiApplication::screens();
    std::sort(screens.begin(), screens.end(),
              [](QScreen* a, QScreen* b) { return a->geometry().width() < b->geometry().width(); });
    return screens;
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
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(window)) continue;
        const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!inner.contains(rect) || !available.contains(rect))
            problems << QString("%1: button %2 \"%3\" at %4 outside window %5")
                            .arg(name, button->objectName(), button->text(), Describe(rect), Describe(inner));
    }
    return problems;
}

}  // namespace lintor::testing
