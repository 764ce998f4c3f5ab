/*
 * Checks the line page at two levels: its rule functions and picture files directly, and a shown
 * FormStartUp driven by keys, mouse events and signals. The fixture owns the report line, the
 * number history and the U interface flag that the form works on. A test either acts on the form
 * and reads those objects, or changes them, calls ShowModel and reads the widgets. Callbacks set
 * in SetUp count focus moves and history saves and collect the help asked for, so the tests need
 * no other window.
 */
#include "lintor/windows/line_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "common/bgr_color.h"
#include "lintor/windows/help_cursor.h"
#include "lintor/windows/connection_diagram.h"
#include "lintor/pages/value_indication.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

using namespace line_page;

TEST(LinePageRules, KeysAndPastesKeepDigitsBlanksAndBackspace) {
    for (char c : {'0', '9', ' ', kBackspace}) EXPECT_TRUE(KeepsKey(c)) << int(c);
    for (char c : {'a', '+', '-', '#', kEnter, '\t'}) EXPECT_FALSE(KeepsKey(c)) << int(c);
    // The plus sign, brackets, hyphen and letter drop out and the blank stays: 49, the blank, then
    // 0, 891 and 23 run together.
    EXPECT_EQ(FilterNumber("+49 (0)891-23x"), "49 089123");
}

// The line a report describes: its bus type decides, else its point.
TEST(LinePageRules, TheLayoutOfAReportsLine) {
    struct Case {
        const char* busType;
        std::optional<int> point;
        bool u;
        int box;  // the termination box shown, -1 none
    };
    // Point 4 comes with both bus types: S-Bus gives the S layout with box 1, U-Bus the U layout
    // with no box, so the type outweighs the point. With an empty type the point decides: 0 gives
    // the U layout, 7 the S layout with box 2. An S-Bus line without a point shows no box.
    for (const Case& c : {Case{"S-Bus", 4, false, 1}, Case{"U-Bus", 10, true, -1}, Case{"U-Bus", 4, true, -1},
                          Case{"", 0, true, -1}, Case{"", 7, false, 2}, Case{"S-Bus", std::nullopt, false, -1}}) {
        report::LinePage line;
        line.busType = c.busType;
        line.connectionPoint = c.point;
        const LineLayout layout = LayoutOfLine(line);
        SCOPED_TRACE(std::string(c.busType) + " " + std::to_string(c.point.value_or(-1)));
        EXPECT_EQ(layout.levelShown, !c.u);
        // A point is shown exactly when it is of the same kind, U or not, as the line's layout.
        for (int n = 0; n < report::kConnectionPointCount; ++n) EXPECT_EQ(layout.points[n], IsUInterfacePoint(n) == c.u) << n;
        EXPECT_EQ(layout.pictures, (std::array<bool, kWiringPictureCount>{!c.u, c.u}));
        for (int i = 0; i < report::kTerminationCount; ++i) EXPECT_EQ(layout.boxes[i], i == c.box) << i;
    }
}

TEST(LinePageRules, HelpOfCellsAndRows) {
    const std::string tag = "Error 16 : Normal call clearing {Click for more Assistance}";
    // The cause number is read out of the tag, here 16. A tag without a number still opens the
    // causes, with 0.
    EXPECT_EQ(CellClick(kCellLayer1, true, tag, true), (Help{Help::Cause, 16}));
    EXPECT_EQ(CellClick(kCellLayer1, true, "no number", true), (Help{Help::Cause, 0}));
    EXPECT_EQ(CellClick(kCellLayer1, false, "", false), Help{});  // a passed cell: default pointer
    EXPECT_EQ(CellClick(kCellLevel, false, "", true), (Help{Help::Reference, 103}));
    EXPECT_EQ(CellClick(kCellVoltage, false, "", true), (Help{Help::Reference, 101}));
    EXPECT_EQ(RowClick(0), (Help{Help::Reference, 100}));
    // Rows 0 and 5 lead to references 100 and 105, but rows 6 and 7 go to 400 and 401, so the
    // number is not simply 100 plus the row.
    EXPECT_EQ(RowClick(5), (Help{Help::Reference, 105}));
    EXPECT_EQ(RowClick(6), (Help{Help::Reference, 400}));
    EXPECT_EQ(RowClick(7), (Help{Help::Reference, 401}));
    EXPECT_EQ(CloseUpFor(PictureLabel::Tester, "1").file, "image1_1.jpg");
    // An empty hardware type gets the picture ending in _2, the same ending that type 2 has in the
    // wiring pictures.
    EXPECT_EQ(CloseUpFor(PictureLabel::Tester, "").file, "image1_2.jpg");
    EXPECT_EQ(CloseUpFor(PictureLabel::Mains, "").firstLine, "Mains adapter");
    EXPECT_EQ(WiringPictures("2")[1], "crocclip2_2.jpg");
}

TEST(LinePagePictures, EveryPictureThePageNamesLoads) {
    testing::EnsureApplication();
    const QString images = QString(LINTOR_DATA_DIR) + "/Images/";
    std::vector<std::string> files;
    // Both hardware types are walked through, so that the files of each are loaded from the data
    // directory.
    for (const char* hwType : {"1", "2"}) {
        for (const std::string& wiring : WiringPictures(hwType)) files.push_back(wiring);
        for (PictureLabel label : {PictureLabel::Tester, PictureLabel::Laptop, PictureLabel::PcLead, PictureLabel::ULead,
                                   PictureLabel::SLead, PictureLabel::Mains})
            files.push_back(CloseUpFor(label, hwType).file);
    }
    for (const std::string& file : files)
        EXPECT_FALSE(LoadPictureFile(images + QString::fromStdString(file)).isNull()) << file;
    EXPECT_TRUE(ConnectionDiagram(images + kConnectionDiagramFile).Loaded());
    // A file that is not there gives a null picture, which is what makes the null checks above
    // able to fail.
    EXPECT_TRUE(LoadPictureFile(images + "no_such_picture.jpg").isNull());
}

// Gives each test a new form with its own data, so no test sees the numbers or settings of
// another.
class LinePage : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before the first widget is made.
        testing::EnsureApplication();
        // The history counts from 1. Pairs 1 to 3 are filled and the rest are empty, which gives
        // the popup test both a row to take and an empty one to click.
        for (int i = 1; i <= kHistoryLength; ++i) {
            history.B1History[i] = i <= 3 ? "b1-" + std::to_string(i) : "";
            history.B2History[i] = i <= 3 ? "b2-" + std::to_string(i) : "";
        }
        frameTips[2] = "Results of the network checks";
        // The picture directory does not exist, so the form has to work without its pictures. The
        // 2 is the hardware type.
        form = std::make_unique<FormStartUp>(
            LinePageContext{model, history, uInterface, frameTips, "/nonexistent/Images", "2"});
        form->focusNextButton = [&] { ++nextFocused; };
        form->openHelp = [&](Help h) { helps.push_back(h); };
        form->storeHistory = [&](const NumberHistory&) { ++stored; };
        form->resize(1000, 700);
        form->show();
        // A widget has the keyboard focus only in the active window, so without this the hasFocus
        // checks would fail.
        QApplication::setActiveWindow(form.get());
    }
    report::LinePage model;
    NumberHistory history;
    bool uInterface = false;
    std::array<std::string, kFrameTipCapacity> frameTips;
    // Declared after the model, the history and the flag it works on, so that it is destroyed
    // before them.
    std::unique_ptr<FormStartUp> form;
    int nextFocused = 0, stored = 0;
    std::vector<Help> helps;
};

TEST_F(LinePage, EntriesTakeDigitsOnlyAndEnterMovesOn) {
    EXPECT_EQ(form->B1_Number_Entry->text(), "b1-1");  // the newest history pair
    form->B1_Number_Entry->clear();
    form->B1_Number_Entry->setFocus();
    // The letters a and x are dropped as they are typed, and what is left reaches the model
    // without leaving the entry.
    QTest::keyClicks(form->B1_Number_Entry, "08a9 1x");
    EXPECT_EQ(form->B1_Number_Entry->text(), "089 1");
    EXPECT_EQ(model.b1Number, "089 1");
    // Takes away the 1 and leaves the blank at the end, which the Copy button further down must
    // carry over too.
    QTest::keyClick(form->B1_Number_Entry, Qt::Key_Backspace);
    EXPECT_EQ(model.b1Number, "089 ");

    QApplication::clipboard()->setText("+49-30 12ab34");
    form->B2_Number_Entry->clear();
    form->B2_Number_Entry->setFocus();
    // Pasting goes through the filter as well: the plus sign, the hyphen and the letters go, the
    // blank between 30 and 12 stays.
    QTest::keyClick(form->B2_Number_Entry, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->B2_Number_Entry->text(), "4930 1234");
    EXPECT_EQ(model.b2Number, "4930 1234");

    // Enter goes from the first entry to the second, and from there out of the pair through
    // focusNextButton.
    QTest::keyClick(form->B1_Number_Entry, Qt::Key_Return);
    EXPECT_TRUE(form->B2_Number_Entry->hasFocus());
    QTest::keyClick(form->B2_Number_Entry, Qt::Key_Return);
    EXPECT_EQ(nextFocused, 1);

    // Copy puts the first number into the second entry and the model, then moves the focus on,
    // hence the second count.
    form->Copy->click();
    EXPECT_EQ(model.b2Number, "089 ");
    EXPECT_EQ(form->B2_Number_Entry->text(), "089 ");
    EXPECT_EQ(nextFocused, 2);
}

TEST_F(LinePage, ConnectionPointsAndTerminationBoxes) {
    for (auto* o : form->Option1) o->show();
    // Box 0 is shown beforehand, so that finding it hidden afterwards proves that choosing point 5
    // changed the boxes.
    form->Check1[0]->show();
    form->Option1[5]->click();
    EXPECT_FALSE(uInterface);
    EXPECT_EQ(model.connectionPoint, 5);
    EXPECT_FALSE(form->Check1[0]->isVisible());
    EXPECT_TRUE(form->Check1[1]->isVisible());
    EXPECT_FALSE(form->Check1[2]->isVisible());

    form->Option1[10]->click();
    EXPECT_TRUE(uInterface);
    EXPECT_TRUE(form->Check1[1]->isVisible());  // left as they were
    EXPECT_FALSE(form->Picture3[0]->isVisibleTo(form.get()));

    form->Option1[8]->click();
    // The boxes act as one: a click on the last checks all three and another clears them. The
    // model keeps each as 1 or 0.
    form->Check1[2]->click();
    for (auto* box : form->Check1) EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(model.termination, (std::array<int, report::kTerminationCount>{1, 1, 1}));
    form->Check1[2]->click();
    EXPECT_EQ(model.termination, (std::array<int, report::kTerminationCount>{0, 0, 0}));
}

TEST_F(LinePage, CellsShowTheirStateAndOfferHelp) {
    model.layer1 = {report::CellState::Fail, "Error 16 : Normal call clearing {Click for more Assistance}"};
    model.layer2 = {report::CellState::Pass, ""};
    model.volts = {"29 [P]", "Voltage Low {Indication only}; {P}", "Voltage Low {Indication only} {Click for more Assistance}; {P}"};
    form->ShowModel();
    ClickLabel* fail = form->Lintorresult[kCellLayer1];
    ClickLabel* pass = form->Lintorresult[kCellLayer2];
    QTest::mouseMove(fail, QPoint(5, 5));
    emit fail->moved(QPoint(5, 5));
    EXPECT_EQ(fail->toolTip().toStdString(), model.layer1.tag);
    EXPECT_TRUE(ShowsHelpCursor(fail));
    emit fail->clicked();
    emit pass->moved(QPoint(5, 5));
    EXPECT_FALSE(ShowsHelpCursor(pass));
    // Four clicks are made in this test, but this one adds no entry, so the list below has three.
    emit pass->clicked();  // a passed cell opens nothing
    emit form->Lintorresult[kCellVoltage]->clicked();
    emit form->Labellintor[6]->clicked();
    EXPECT_EQ(helps, (std::vector<Help>{{Help::Cause, 16}, {Help::Reference, 101}, {Help::Reference, 400}}));
    EXPECT_EQ(form->Lintorresult[kCellVoltage]->text(), "29 [P]");

    int changes = 0;
    // Set only after the first ShowModel, so the count begins with the change to P-MP. The second
    // call finds the same caption and must not count.
    form->protocolChanged = [&] { ++changes; };
    model.layer2Protocol = "P-MP";
    form->ShowModel();
    form->ShowModel();
    EXPECT_EQ(changes, 1);  // only a change of the caption re-applies the enables
}

TEST_F(LinePage, ValueCellsTakeTheirIndicationColourAndTheTimedOutCellItsHourglass) {
    struct Case {
        report::ValueCell volts;
        std::uint32_t text;
        bool help;
    };
    const Case cases[] = {
        {{"96", report::kIndicationOnly, report::kIndicationOnly}, kColourBlack, false},  // a U interface
        {{"40.1 [N]", "Voltage Good {Indication only}; {N}", ""}, kColourGoodText, false},
        {{"29 [P]", "Voltage Low {Indication only}; {P}", ""}, kColourOutOfRangeText, true},
    };
    ClickLabel* cell = form->Lintorresult[kCellVoltage];
    // All cases use the same cell, so each one also shows that the colour of the case before is
    // replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts.caption);
        model.volts = c.volts;
        form->ShowModel();
        EXPECT_EQ(cell->palette().color(QPalette::WindowText), BgrColor(c.text));
        EXPECT_EQ(ShowsHelpCursor(cell), c.help);
        // The colour has to come from the palette, so the cell must carry no style sheet.
        EXPECT_TRUE(cell->styleSheet().isEmpty());
    }
    model.b1b2 = {report::CellState::TimedOut, "Error 102 : Recovery on timer expiry "};
    form->ShowModel();
    ClickLabel* call = form->Lintorresult[kCellB1B2];
    EXPECT_FALSE(call->pixmap().isNull());
    // A pixel at the cell's corner is compared with the face colour, as the check of the pixmap
    // says nothing about the face.
    EXPECT_EQ(call->grab().toImage().pixelColor(1, 1), BgrColor(kColourTimedOutFace));
}

TEST_F(LinePage, TheHistoryPopupFillsDeletesAndCloses) {
    form->prevnum->click();
    ASSERT_TRUE(form->vbalGrid2->isVisible());
    // Grid rows count from 0 and the history from 1, so row index 1 holds pair 2.
    EXPECT_EQ(form->vbalGrid2->item(1, 0)->text(), "b1-2");
    // An item view gets its mouse events on the viewport, and visualItemRect gives positions in
    // the viewport's coordinates.
    QWidget* grid = form->vbalGrid2->viewport();
    const QPoint row2 = form->vbalGrid2->visualItemRect(form->vbalGrid2->item(1, 0)).center();
    const QPoint row5 = form->vbalGrid2->visualItemRect(form->vbalGrid2->item(4, 0)).center();

    // A right click on a row without a B1 number shows no menu.
    int menus = 0;
    // Answers for the popup menu with the delete command at once, so that no real menu waits for a
    // choice.
    form->historyMenu = [&](const QPoint&) {
        ++menus;
        return kDeleteNumbersCommand;
    };
    // Only a release is sent, and it is the press that would select a row, so the current cell is
    // set by hand.
    form->vbalGrid2->setCurrentCell(4, 0);
    QTest::mouseRelease(grid, Qt::RightButton, {}, row5);
    EXPECT_EQ(menus, 0);
    // On row 2 it deletes that pair, empties both entries and keeps the popup open.
    form->vbalGrid2->setCurrentCell(1, 0);
    QTest::mouseRelease(grid, Qt::RightButton, {}, row2);
    EXPECT_EQ(menus, 1);
    // The pairs below the deleted one move up: pair 3 takes the place of pair 2.
    EXPECT_EQ(history.B1History[2], "b1-3");
    EXPECT_EQ(history.B1History[13], "");
    EXPECT_EQ(model.b1Number, "");
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(form->vbalGrid2->isVisible());
    EXPECT_EQ(form->vbalGrid2->item(1, 0)->text(), "b1-3");

    // A left click on an empty row closes without changing the numbers.
    form->vbalGrid2->setCurrentCell(4, 0);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, row5);
    EXPECT_FALSE(form->vbalGrid2->isVisible());
    EXPECT_EQ(model.b1Number, "");
    // A left click on a pair takes it.
    form->prevnum->click();
    // The same row now yields b1-3 and b2-3, the pair that moved up.
    form->vbalGrid2->setCurrentCell(1, 0);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, row2);
    EXPECT_EQ(form->B1_Number_Entry->text(), "b1-3");
    EXPECT_EQ(form->B2_Number_Entry->text(), "b2-3");
    // Moving off the open grid closes it.
    form->prevnum->click();
    // Built by hand with a position left of and above the viewport, so the grid itself receives a
    // move that lies outside it.
    QMouseEvent away(QEvent::MouseMove, QPointF(-5, -5), grid->mapToGlobal(QPointF(-5, -5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &away);
    EXPECT_FALSE(form->vbalGrid2->isVisible());
    // Closing this way keeps the numbers taken before.
    EXPECT_EQ(form->B1_Number_Entry->text(), "b1-3");
}

TEST_F(LinePage, FrameCaptionsOfferHelpAndTheBannerBlinks) {
    // Delivers the event straight to the widget at the given point, wherever the real pointer is.
    auto send = [](QWidget* w, QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(form->Frame2, QEvent::MouseMove, QPoint(10, 5));  // on the caption strip
    EXPECT_EQ(form->Frame2->toolTip(), "Results of the network checks {Click for more Assistance}");
    send(form->Frame2, QEvent::MouseButtonRelease, QPoint(10, 5));
    send(form->Frame2, QEvent::MouseMove, QPoint(10, 40));  // lower down: no help
    EXPECT_EQ(form->Frame2->toolTip(), "");
    send(form->Frame2, QEvent::MouseButtonRelease, QPoint(10, 40));
    // Two releases were sent, but only the one on the caption strip opened help.
    EXPECT_EQ(helps, (std::vector<Help>{{Help::Reference, 301}}));

    const QColor before = form->Label2->palette().color(QPalette::WindowText);
    form->Timer1.start();
    // One and a half blink intervals put the comparison between the first tick and the second.
    QTest::qWait(3 * kBlinkMs / 2);
    form->Timer1.stop();
    EXPECT_NE(form->Label2->palette().color(QPalette::WindowText), before);
}

TEST_F(LinePage, CloseUpsOpenAndGoBack) {
    // A widget counts as visible only if its parents are, so the tab with the pictures must be in
    // front.
    form->SSTab1->setCurrentIndex(1);
    form->ShowConnectionPicture(CloseUpFor(PictureLabel::SLead, "2"));
    EXPECT_TRUE(form->Picture3[2]->isVisible());
    EXPECT_TRUE(form->Picture3[2]->pixmap().isNull());  // the picture is missing: an empty box
    EXPECT_EQ(form->Label10[0]->text(), "S Interface lead");
    EXPECT_EQ(form->Label10[4]->text(), "S Interface lead");
    // The button leads back from the close-up to the first picture.
    form->Command3[0]->click();
    EXPECT_FALSE(form->Picture3[2]->isVisible());
    EXPECT_TRUE(form->Picture3[0]->isVisible());
}

}  // namespace
}  // namespace lintor
