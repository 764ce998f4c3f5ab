// The line test page's popup of the number history.
#include <QHeaderView>
#include <algorithm>

#include "common/text_input.h"
#include "lintor/windows/line_page.h"

namespace lintor {

namespace {
// Shows the stored number pairs in a popup table, where one can be taken over into the page or
// deleted. OpenHistory builds the table once, refills it at each opening and grabs the mouse;
// HistoryMouseUp then acts on the chosen entry and, on a left release, gives the mouse back.
// SelectedHistoryRow links the two: it counts from 1 like the history arrays, with 0 for no
// choice, while table rows count from 0.
QString Q(const std::string& s) { return QString::fromStdString(s); }
constexpr double kHistoryFontPoints = 8.25;
constexpr int kHistoryWidth = 300;
constexpr int kRowPaddingPx = 4;  // above and below a row's text
}  // namespace

void FormStartUp::BuildHistoryGrid() {
    vbalGrid2 = new QTableWidget(kHistoryLength, 2, this);
    vbalGrid2->setObjectName("vbalGrid2");
    vbalGrid2->setHorizontalHeaderLabels({"Channel B1", "Channel B2"});
    vbalGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    vbalGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    vbalGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vbalGrid2->verticalHeader()->hide();
    vbalGrid2->setMouseTracking(true);
    vbalGrid2->viewport()->setMouseTracking(true);
    // A table's mouse events arrive at its viewport, so the page's filter has to sit there and not
    // on the table.
    vbalGrid2->viewport()->installEventFilter(this);
    QFont font = vbalGrid2->font();
    font.setPointSizeF(kHistoryFontPoints);
    vbalGrid2->setFont(font);
    // Measured after setFont, since the row height follows the new font: 13 pixels of text give
    // rows of 17.
    vbalGrid2->verticalHeader()->setDefaultSectionSize(vbalGrid2->fontMetrics().height() + kRowPaddingPx);
    vbalGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vbalGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tall enough for the header and every entry: nothing to scroll.
    const int frame = 2 * vbalGrid2->frameWidth();
    vbalGrid2->resize(kHistoryWidth, frame + vbalGrid2->horizontalHeader()->sizeHint().height() +
                                         kHistoryLength * vbalGrid2->verticalHeader()->defaultSectionSize());
    vbalGrid2->setColumnWidth(0, vbalGrid2->width() / 2 - 2);
    vbalGrid2->setColumnWidth(1, vbalGrid2->width() / 2 - 3);
    // Qt reports row -1 when no cell is current, which becomes entry 0, no choice.
    connect(vbalGrid2, &QTableWidget::currentCellChanged, this,
            [this](int row) { SelectedHistoryRow = row + 1; });
    vbalGrid2->hide();
}

void FormStartUp::OpenHistory() {
    if (vbalGrid2 == nullptr) BuildHistoryGrid();
    FillHistoryGrid();
    // Over the button, moved in where the page's edge would cut it off.
    const QPoint atButton = Frame1->mapTo(this, prevnum->geometry().topLeft());
    // The inner max keeps the upper limit at 0 or more, as std::clamp needs. On a page 800 wide, a
    // button at 600 puts the popup at 500.
    vbalGrid2->move(std::clamp(atButton.x(), 0, std::max(0, width() - vbalGrid2->width())),
                    std::clamp(atButton.y(), 0, std::max(0, height() - vbalGrid2->height())));
    vbalGrid2->show();
    vbalGrid2->raise();
    vbalGrid2->setFocus();
    vbalGrid2->viewport()->grabMouse();
    SelectedHistoryRow = 1;
}

void FormStartUp::FillHistoryGrid() {
    for (int i = 1; i <= kHistoryLength; ++i) {
        vbalGrid2->setItem(i - 1, 0, new QTableWidgetItem(Q(c_.history.B1History[i])));
        vbalGrid2->setItem(i - 1, 1, new QTableWidgetItem(Q(c_.history.B2History[i])));
    }
}

void FormStartUp::HistoryMouseUp(Qt::MouseButton button, const QPoint& at) {
    const int row = SelectedHistoryRow;
    if (button == Qt::RightButton) {
        // The row test comes before the array access, and the menu opens last, only for an entry
        // with a B1 number.
        if (vbalGrid2->currentRow() + 1 > 0 && row > 0 && !c_.history.B1History[row].empty() && historyMenu &&
            historyMenu(vbalGrid2->viewport()->mapToGlobal(at)) == kDeleteNumbersCommand) {
            c_.history.Delete(row);
            c_.model.b1Number.clear();
            c_.model.b2Number.clear();
            B1_Number_Entry->clear();
            B2_Number_Entry->clear();
            if (storeHistory) storeHistory(c_.history);
            FillHistoryGrid();
        }
        vbalGrid2->viewport()->grabMouse();
        return;
    }
    if (button == Qt::LeftButton) {
        // One non-blank number is enough, so a pair with only B2 can be taken. A blank entry just
        // closes the popup and leaves the model as it is.
        if (row > 0 && (!TrimBlanks(c_.history.B1History[row]).empty() || !TrimBlanks(c_.history.B2History[row]).empty())) {
            c_.model.b1Number = c_.history.B1History[row];
            c_.model.b2Number = c_.history.B2History[row];
            ShowModel();
        }
        vbalGrid2->viewport()->releaseMouse();
        vbalGrid2->hide();
        return;
    }
    vbalGrid2->viewport()->grabMouse();
}

}  // namespace lintor
