// How the services and bit error pages show their cells, captions and
// number boxes, headless over the fake device link.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include "lintor/common/bgr_color.h"
#include "lintor/common/help_cursor.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/desktop/help_pages.h"
#include "lintor/session/reference_tables.h"
#include "lintor/main/tests/toolbar_fixture.h"

namespace lintor {
namespace {

using toolbar_test::FakeLinkWindow;

constexpr int kTickRounds = 20;  // event-loop rounds that a zero-interval timer needs at most

QColor FaceOf(QWidget* cell) { return cell->grab().toImage().pixelColor(1, 1); }
QColor TextColourOf(QWidget* label) { return label->palette().color(QPalette::WindowText); }

// Lets a timer started with interval 0 tick once or more.
void LetTimerTick(QTimer& timer) {
    timer.start(0);
    for (int i = 0; i < kTickRounds; ++i) QCoreApplication::processEvents();
    timer.stop();
}

// Lets a timer tick until `label` is written in `colour`; false if it never is.
bool TicksTo(QTimer& timer, QWidget* label, const QColor& colour) {
    timer.start(0);
    for (int i = 0; i < kTickRounds && TextColourOf(label) != colour; ++i) QCoreApplication::processEvents();
    timer.stop();
    return TextColourOf(label) == colour;
}

class PageLooks : public FakeLinkWindow {
protected:
    void SetUp() override {
        FakeLinkWindow::SetUp();
        window_->resize(1024, 740);
        window_->show();
    }
    report::ResultCell& Bearer(int row) { return window_->Pages().services.bearer[row].cell; }
};

TEST_F(PageLooks, ServicesCellsShowEachStateAndOnlyTheCrossOffersHelp) {
    FormServices& page = *window_->FormServices;
    window_->PageHost->setCurrentWidget(&page);
    const std::string tag = "Error 47 : Resource unavailable {Click for more Assistance}";
    Bearer(0) = {report::CellState::Pass, ""};
    Bearer(1) = {report::CellState::Fail, tag};
    Bearer(2) = {report::CellState::TimedOut, "Error 102 : Recovery on timer expiry "};
    Bearer(3) = {report::CellState::Empty, ""};
    page.ShowModel();

    struct Expect {
        int row;
        std::uint32_t face;
        bool help;
    };
    for (const Expect& e : {Expect{0, kColourPassFace, false}, Expect{1, kColourFailFace, true},
                            Expect{2, kColourTimedOutFace, false}, Expect{3, kColourUntestedCell, false}}) {
        SCOPED_TRACE(e.row);
        ClickLabel* cell = page.cells[e.row];
        EXPECT_EQ(FaceOf(cell), BgrColor(e.face));
        EXPECT_EQ(ShowsHelpCursor(cell), e.help);
        EXPECT_EQ(cell->toolTip().isEmpty(), !e.help);
        // The look is the cell's palette: no style sheet of its own to re-apply.
        EXPECT_TRUE(cell->styleSheet().isEmpty());
    }
    EXPECT_FALSE(page.cells[2]->pixmap().isNull()) << "the hourglass";
    EXPECT_EQ(page.cells[1]->toolTip().toStdString(), tag);
    for (ClickLabel* caption : page.SupLabel1) EXPECT_TRUE(ShowsHelpCursor(caption));
}

TEST_F(PageLooks, BitErrorCellsAndNamesOfferHelpWithTheOneHelpPointer) {
    FormBert& page = *window_->FormBert;
    window_->PageHost->setCurrentWidget(&page);
    page.looks[0] = {report::CellState::Fail, "Error 34 : No circuit/channel available"};
    page.ShowModel();
    EXPECT_EQ(FaceOf(page.G821Results[0]), BgrColor(kColourFailFace));
    EXPECT_TRUE(ShowsHelpCursor(page.G821Results[0]));
    EXPECT_FALSE(ShowsHelpCursor(page.G821Results[1]));
    for (ClickLabel* name : page.Label4) EXPECT_TRUE(ShowsHelpCursor(name));
    for (ClickLabel* cell : page.G821Results) EXPECT_TRUE(cell->styleSheet().isEmpty());
}

TEST_F(PageLooks, ServicesNumberBoxesSelectTheirTextOnFocus) {
    FormServices& page = *window_->FormServices;
    window_->PageHost->setCurrentWidget(&page);
    QApplication::setActiveWindow(window_.get());
    page.Text1->setText("0301234");
    for (QLineEdit* box : {page.Text1, page.Text2}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->deselect();
        box->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->selectedText(), box->text());
        EXPECT_FALSE(box->text().isEmpty());
    }
}

TEST_F(PageLooks, BlinkTimersOfPagesTwoAndThreeRestWhileAbortAllIsSet) {
    FormServices& services = *window_->FormServices;
    FormBert& bert = *window_->FormBert;
    services.CurrentTest = 0;
    services.TestActive = bert.TestActive = true;
    const QColor black = BgrColor(kColourBlack), white = BgrColor(kColourWhite);

    window_->State().AbortAll = true;
    LetTimerTick(services.Timer1);
    LetTimerTick(bert.Timer1);
    EXPECT_EQ(TextColourOf(services.SupLabel1[0]), black);
    EXPECT_EQ(TextColourOf(bert.Label4[0]), black);

    // Without it the first tick turns the names white.
    window_->State().AbortAll = false;
    EXPECT_TRUE(TicksTo(services.Timer1, services.SupLabel1[0], white));
    EXPECT_TRUE(TicksTo(bert.Timer1, bert.Label4[0], white));
}

TEST_F(PageLooks, HelpThatCannotBeShownNamesItsFile) {
    QStringList named;
    window_->helpFailed = [&](const QString& file) { named << file; };
    window_->openHelpRef(kHelpMain);  // the program folder holds no help pages
    window_->openCauseHelp(16);
    EXPECT_EQ(named, (QStringList{QDir(program_.path()).filePath(kHelpIndexFile),
                                  QDir(program_.path()).filePath(kCauseIndexFile)}));
}

}  // namespace
}  // namespace lintor
