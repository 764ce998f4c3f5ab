// How the services and bit error pages show their cells, captions and
// number boxes, headless over the fake device link.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <map>

#include "common/bgr_color.h"
#include "lintor/windows/help_cursor.h"
#include "lintor/main/connection_sequence.h"
#include "lintor/pages/report.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/windows/line_page.h"
#include "lintor/desktop/help_pages.h"
#include "lintor/session/reference_tables.h"
#include "lintor/main/tests/toolbar_fixture.h"
#include "testing/qt/text_contrast.h"

namespace lintor {
namespace {

using toolbar_test::ShownWindow;
using testing::Contrast;
using testing::DarkestTextPixel;
using testing::FaceBehindText;
using testing::kReadableContrast;
using testing::Luminance;
using testing::TextOf;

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

// Where each widget of `page` that shows lies on it.
std::map<const QWidget*, QRect> Geometries(QWidget& page) {
    std::map<const QWidget*, QRect> shown;
    for (const QWidget* w : page.findChildren<QWidget*>())
        if (w->isVisibleTo(&page)) shown[w] = QRect(w->mapTo(&page, QPoint(0, 0)), w->size());
    return shown;
}

class PageLooks : public ShownWindow {
protected:
    report::ResultCell& Bearer(int row) { return window_->Pages().services.bearer[row].cell; }
    // Shows `pages`, saved as a report, in review.
    void Review(const report::ReportPages& pages) {
        const QString path = QDir(program_.path()).filePath(QString(kResultsFolder) + "/20240131__09-05-03__555555.LNT");
        ASSERT_FALSE(report::WriteReport(path.toStdString(), pages, {2024, 1, 31, 9, 5, 3, 0}));
        ASSERT_TRUE(window_->loadandshow(path));
        QCoreApplication::processEvents();
    }
};

// Review hides the destination list and disables the choices; everything
// else keeps the place it has live (no band left empty, no frame stretched).
TEST_F(PageLooks, TheBitErrorPageKeepsItsLiveLayoutInReview) {
    FormBert& page = *window_->FormBert;
    report::BertPage& bert = window_->Pages().bert;
    bert.combos[kBertTimeCombo].selected = kBertUserTimeChoice;  // the slider shows
    bert.combos[kBertPatternCombo].selected = 0;                 // the user pattern shows
    window_->Run().LoadPage(kBertPage);
    QCoreApplication::processEvents();
    const std::map<const QWidget*, QRect> live = Geometries(page);
    ASSERT_TRUE(page.VScroll1->isVisible());

    Review(window_->Pages());
    ASSERT_TRUE(page.List1->isHidden());
    ASSERT_FALSE(page.BertCombo[kBertTimeCombo]->isEnabled());
    const std::map<const QWidget*, QRect> reviewed = Geometries(page);
    EXPECT_GE(reviewed.size(), live.size() / 2);
    for (const auto& [widget, place] : reviewed) {
        ASSERT_TRUE(live.count(widget)) << widget->metaObject()->className();
        const QRect was = live.at(widget);
        EXPECT_EQ(place, was) << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                              << ": at " << place.y() << " high " << place.height() << ", live at " << was.y()
                              << " high " << was.height();
    }
}

// Review disables the connection points and termination boxes of an S bus;
// their labels stay readable on the diagram's face.
TEST_F(PageLooks, DisabledLabelsOnTheConnectionDiagramAreReadable) {
    FormStartUp& page = *window_->FormStartUp;
    report::ReportPages sBus = window_->Pages();
    sBus.line.busType = kBusTypeS;
    constexpr int kChosenPoint = 4;
    sBus.line.connectionPoint = kChosenPoint;
    Review(sBus);
    const QColor face = page.Picture1->palette().color(QPalette::Window);
    std::vector<QAbstractButton*> labels(page.Option1.begin() + 1, page.Option1.end() - 1);  // points 1 to 9
    labels.push_back(page.Check1[line_page::TerminationBoxOf(kChosenPoint)]);
    for (QAbstractButton* label : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        ASSERT_TRUE(label->isVisible());
        ASSERT_FALSE(label->isEnabled());
        const QColor text = label->palette().color(QPalette::Disabled, label->foregroundRole());
        EXPECT_GE(Contrast(text, face), kReadableContrast) << text.name().toStdString();
        const QColor drawn = DarkestTextPixel(label);
        EXPECT_GE(Contrast(drawn, face), kReadableContrast) << drawn.name().toStdString();
    }
}

// Review disables every input of the three pages; what they show is what
// the report says, so each disabled text stays readable on its own face,
// in the colour set and in the pixels drawn, and still looks disabled:
// lighter than the live text.
TEST_F(PageLooks, EveryDisabledTextOfThePagesInReviewIsReadable) {
    report::ReportPages pages = window_->Pages();
    pages.line.busType = kBusTypeS;  // the connection points 1 to 9 and a termination box
    pages.line.connectionPoint = 4;
    pages.line.b1Number = "0891234567";
    pages.line.b2Number = "0897654321";
    pages.services.dialNumber = "0891234568";
    pages.services.subAddressSend = "1234";
    pages.bert.combos[kBertTimeCombo].selected = kBertUserTimeChoice;
    pages.bert.combos[kBertPatternCombo].selected = 0;  // the user's pattern shows
    pages.bert.destination = "0897654321";
    Review(pages);
    QStringList checked;
    for (int n : {kLinePage, kServicesPage, kBertPage}) {
        window_->Run().LoadPage(n);
        QCoreApplication::processEvents();
        QWidget* page = window_->PageHost->currentWidget();
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->isEnabled() || TextOf(widget).isEmpty()) continue;
            SCOPED_TRACE(page->objectName().toStdString() + " " + widget->metaObject()->className() + " " +
                         widget->objectName().toStdString() + " \"" + TextOf(widget).toStdString() + "\"");
            checked << page->objectName() + "." + widget->objectName();
            const QPalette& palette = widget->palette();
            const QColor text = palette.color(QPalette::Disabled, widget->foregroundRole());
            const QColor face = FaceBehindText(widget);
            const std::string on = " on " + face.name().toStdString();
            EXPECT_GE(Contrast(text, face), kReadableContrast) << text.name().toStdString() << on;
            const QColor drawn = DarkestTextPixel(widget);
            EXPECT_GE(Contrast(drawn, face), kReadableContrast) << drawn.name().toStdString() << on;
            EXPECT_GT(Luminance(text), Luminance(palette.color(QPalette::Active, widget->foregroundRole())))
                << "disabled " << text.name().toStdString();
        }
    }
    for (const char* name : {"FormStartUp.B1_Number_Entry", "FormStartUp.B2_Number_Entry", "FormStartUp.prevnum",
                             "FormStartUp.Copy", "FormStartUp.Option1_1", "FormStartUp.Option1_9", "FormStartUp.Check1_1",
                             "FormServices.Text1", "FormServices.Text2", "FormServices.command1_0",
                             "FormBert.BertCombo_0", "FormBert.BertCombo_3", "FormBert.usrpattern", "FormBert.Text1"})
        EXPECT_TRUE(checked.contains(name)) << name << " in " << checked.join(", ").toStdString();
}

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
