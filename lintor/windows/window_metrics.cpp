/*
 * Applies the designed font and spacing to widgets, wraps content in a scroll area and fits
 * windows on the screen. PlaceInside relies on FrameMargins, because Qt sizes a window without its
 * frame but moves it by the frame's corner.
 */
#include "lintor/windows/window_metrics.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace lintor {

void ApplyDesignFont(QWidget* form) {
    QFont font = form->font();
    font.setPointSizeF(kDesignFontPoints);
    form->setFont(font);
}

void ApplyDesignSpacing(QWidget* area) {
    QList<QLayout*> layouts = area->findChildren<QLayout*>();
    if (area->layout() != nullptr) layouts << area->layout();
    for (QLayout* layout : layouts) {
        layout->setSpacing(kDesignSpacingPx);
        layout->setContentsMargins(kDesignMarginPx, kDesignMarginPx, kDesignMarginPx, kDesignMarginPx);
    }
}

void KeepRoomWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

QScrollArea* ScrollWhenShort(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(content->objectName() + "Scroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The scroll area becomes the owner of the content and deletes it with itself.
    area->setWidget(content);
    // The keyboard goes to the controls inside, and the area scrolls to
    // the one it reaches; the area itself is nothing to work.
    area->setFocusPolicy(Qt::NoFocus);
    // The window's face shows through wherever the content leaves room.
    area->viewport()->setAutoFillBackground(false);
    return area;
}

QMargins FrameMargins(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect frame = window->frameGeometry();
    // QRect's right and bottom lie one pixel inside the true edge, but in both rectangles alike,
    // so the differences are exact.
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

void PlaceInside(QWidget* window, const QRect& area, int top) {
    const QMargins frame = FrameMargins(window);
    const int roomWidth = area.width() - frame.left() - frame.right();
    // bottom() is the last row inside, hence the 1: an area of rows 0 to 767 with top 30 and 30
    // pixels of frame leaves 708.
    const int roomHeight = area.bottom() + 1 - top - frame.top() - frame.bottom();
    if (window->width() > roomWidth || window->height() > roomHeight)
        window->resize(std::min(window->width(), roomWidth), std::min(window->height(), roomHeight));
    const int frameWidth = window->width() + frame.left() + frame.right();
    // move() places the frame's top-left corner.
    window->move(area.left() + (area.width() - frameWidth) / 2, std::max(top, area.top()));
}

}  // namespace lintor
