/*
 * Takes both size hints from the current page alone, plus the layout's margins, and falls back to
 * QStackedWidget's own hints while there is no page.
 */
#include "lintor/windows/page_stack.h"

#include <QLayout>

namespace lintor {

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) {
    // The hints change with the page, so the layout around the stack must ask again.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize PageStack::AroundShownPage(QSize size) const {
    const QMargins margins = layout() != nullptr ? layout()->contentsMargins() : QMargins();
    return size.grownBy(margins);
}

QSize PageStack::sizeHint() const {
    const QWidget* page = currentWidget();
    return page != nullptr ? AroundShownPage(page->sizeHint()) : QStackedWidget::sizeHint();
}

QSize PageStack::minimumSizeHint() const {
    const QWidget* page = currentWidget();
    return page != nullptr ? AroundShownPage(page->minimumSizeHint()) : QStackedWidget::minimumSizeHint();
}

}  // namespace lintor
