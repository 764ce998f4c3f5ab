#pragma once
// The stack of the main window's test pages, as large as the page it shows:
// in a scroll area a short page then needs no scrolling where the tallest
// would, so on a small screen only the page that does not fit scrolls.
#include <QStackedWidget>

namespace lintor {

class PageStack : public QStackedWidget {
public:
    explicit PageStack(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // The shown page's size with the stack's margins; `size` is one of the page's.
    QSize AroundShownPage(QSize size) const;
};

}  // namespace lintor
