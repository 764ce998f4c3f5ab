// The program at the keyboard, headless: Alt letters on the buttons of every
// window, Enter on a focused button, and a focus ring that can be seen.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <tuple>
#include <map>

#include "common/bgr_color.h"
#include "common/frmmsgbox.h"
#include "lintor/desktop/focus_ring.h"
#include "lintor/desktop/skin.h"
#include "lintor/main/form_auto_context.h"
#include "lintor/main/frm_hw_select.h"
#include "lintor/main/review_tests.h"
#include "lintor/main/tests/toolbar_fixture.h"
#include "lintor/main/toolbar_commands.h"
#include "lintor/pages/report.h"
#include "lintor/print/frm_prt_option.h"
#include "lintor/review/form_hand_held_tests.h"
#include "lintor/windows/form_auto.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_incomming.h"
#include "lintor/windows/form_services.h"
#include "lintor/windows/line_page.h"
#include "lintor/windows/strip_mnemonics.h"
#include "testing/qt/mnemonics.h"
#include "testing/qt/text_contrast.h"

namespace lintor {
namespace {

using toolbar_test::ShownWindow;
using toolbar_test::WaitUntil;

// Shows `window` and makes it the active one, as a click on it would.
void Activate(QWidget* window) {
    window->show();
    // Asked again, the platform would activate it once more later, after
    // another window the test activates meanwhile.
    if (QApplication::activeWindow() == window) return;
    window->activateWindow();
    ASSERT_TRUE(WaitUntil([window] { return QApplication::activeWindow() == window; }));
}

// The window connected, with numbers to run with, as after New, and skinned
// as the program skins every window.
class Keyboard : public ShownWindow {
protected:
    void SetUp() override {
        ShownWindow::SetUp();
        SkinEveryWindow();
        window_->toolbarCommands->ShowToolbar(true);  // as the start shows it
        window_->State().Connected = true;
        window_->Pages().line.b1Number = "0891234567";
        window_->Pages().line.b2Number = "0897654321";
        window_->Run().LoadPage(kLinePage);
        Activate(window_.get());
    }
    RunControl& Run() { return window_->Run(); }
    void ExpectLettersOfTheirOwn(const char* state) {
        SCOPED_TRACE(state);
        QCoreApplication::processEvents();
        for (QWidget* strip : {window_->toolbar.Picture1, window_->runStrip.strip})
            EXPECT_EQ(testing::ButtonsWithoutMnemonic(strip), QStringList());
        EXPECT_EQ(testing::SharedMnemonics(window_.get()), QStringList());
    }
};

TEST_F(Keyboard, TheToolbarAndStripButtonsHaveAltLettersOfTheirOwnInEveryState) {
    ExpectLettersOfTheirOwn("page 1");
    Run().LoadPage(kServicesPage);
    ExpectLettersOfTheirOwn("page 2, with Previous Page");
    Run().ResultsUnsaved = true;
    Run().LoadPage(kBertPage);
    ASSERT_TRUE(window_->runStrip.NextButton->isVisible());
    ExpectLettersOfTheirOwn("page 3, with Save Results");
    Run().RunTest = {true, true, kAbortAutoTestCaption, kRunRunningText, kRunRunningFace};
    window_->ShowRunState();
    ExpectLettersOfTheirOwn("running");
    window_->toolbar.BtnEnh1[kToolTrace]->setText(StripButtonText(kTraceOffCaption));
    ExpectLettersOfTheirOwn("tracing");
    const QString report = program_.filePath(QString(kResultsFolder) + "/20240131__09-05-03__555555.LNT");
    ASSERT_FALSE(report::WriteReport(report.toStdString(), window_->Pages(), {2024, 1, 31, 9, 5, 3, 0}));
    ASSERT_TRUE(window_->loadandshow(report));
    ExpectLettersOfTheirOwn("review");
    window_->toolbarCommands->ShowToolbar(false);
    ExpectLettersOfTheirOwn("the menus in place of the toolbar");
}

TEST_F(Keyboard, TheDialogsButtonsHaveAltLettersOfTheirOwn) {
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<FrmPrtOption>(window_.get()));
    for (bool connected : {true, false})
        dialogs.push_back(
            std::make_unique<FormHandHeldTests>(window_.get(), program_.filePath(kResultsFolder), connected));
    dialogs.push_back(std::make_unique<FrmHWselect>(program_.path(), window_.get()));
    dialogs.push_back(std::make_unique<FormIncomming>(window_.get()));
    window_->BuildPendingParts();
    dialogs.push_back(std::make_unique<FormAuto>(AutoTestContextOf(*window_), window_.get()));
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->findChildren<QPushButton*>().isEmpty());
        EXPECT_EQ(testing::ButtonsWithoutMnemonic(dialog.get()), QStringList());
        EXPECT_EQ(testing::SharedMnemonics(dialog.get()), QStringList());
        dialog->hide();
    }
}

// Alt with a button's letter presses it, also where a hidden menu of the
// menu bar has the same letter (Print).
TEST_F(Keyboard, AnAltLetterPressesItsButton) {
    int prints = 0;
    window_->toolbarCommands->MnuPrintClick = [&prints] { ++prints; };
    QTest::keyClick(window_.get(), Qt::Key_X, Qt::AltModifier);  // Next Page
    EXPECT_TRUE(WaitUntil([&] { return Run().CurrentPage == kServicesPage; }));
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::AltModifier);  // Previous Page
    EXPECT_TRUE(WaitUntil([&] { return Run().CurrentPage == kLinePage; }));
    QTest::keyClick(window_.get(), Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([&] { return prints == 1; }));
}

// Return and the keypad's Enter press a focused button as Space does: Run
// Test in the main window, Text in the Print Option dialog.
TEST_F(Keyboard, EnterPressesTheFocusedButton) {
    for (auto [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(key);
        int runs = 0;
        Run().hooks.runLineTest = [this, &runs] {
            ++runs;
            Run().FinishTestButtons();
        };
        Activate(window_.get());
        window_->runStrip.RunTest->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window_->runStrip.RunTest, key, modifiers);
        EXPECT_TRUE(WaitUntil([&] { return runs == 1; }));

        FrmPrtOption dialog(window_.get());
        Activate(&dialog);
        dialog.command1[kPrintText]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog.command1[kPrintText], key, modifiers);
        EXPECT_TRUE(WaitUntil([&] { return dialog.PrintChoice == kPrintText; }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// How the ring around a focused control looks in its window: where it is
// and what it shows, against what the window showed there before.
struct RingSeen {
    bool shown = false;
    QRect band;            // in the control's parent
    QRect expected;        // the control grown by the ring's width
    bool whole = false;    // all of the band inside its parent
    int otherPixels = 0;   // pixels of the band not in the ring's colour
    QColor colour, background;
};

RingSeen LookAtRing(QWidget* control) {
    QWidget* window = control->window();
    QWidget* parent = control->parentWidget();
    control->clearFocus();
    QCoreApplication::processEvents();
    const QImage before = window->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage after = window->grab().toImage();
    RingSeen seen;
    const QWidget* band = parent->findChild<QWidget*>("FocusRing", Qt::FindDirectChildrenOnly);
    seen.shown = band != nullptr && band->isVisible();
    if (!seen.shown) return seen;
    seen.band = band->geometry();
    seen.expected = control->geometry().adjusted(-kFocusRingWidthPx, -kFocusRingWidthPx, kFocusRingWidthPx,
                                                 kFocusRingWidthPx);
    seen.whole = parent->rect().contains(seen.band);
    const QPoint origin = parent->mapTo(window, QPoint(0, 0));
    std::map<QRgb, int> colours, backgrounds;
    for (int y = seen.band.top(); y <= seen.band.bottom(); ++y)
        for (int x = seen.band.left(); x <= seen.band.right(); ++x) {
            if (control->geometry().contains(x, y)) continue;
            ++colours[after.pixel(origin + QPoint(x, y))];
            ++backgrounds[before.pixel(origin + QPoint(x, y))];
        }
    auto most = [](const std::map<QRgb, int>& counts) {
        return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    };
    seen.colour = QColor::fromRgb(most(colours)->first);
    seen.background = QColor::fromRgb(most(backgrounds)->first);
    for (const auto& [colour, count] : colours)
        if (colour != most(colours)->first) seen.otherPixels += count;
    return seen;
}

void ExpectRingSeen(QWidget* control) {
    SCOPED_TRACE(control->window()->objectName().toStdString() + " " + control->metaObject()->className() + " " +
                 control->objectName().toStdString());
    ASSERT_TRUE(control->isVisible());
    const RingSeen ring = LookAtRing(control);
    ASSERT_TRUE(ring.shown);
    EXPECT_EQ(ring.band, ring.expected);
    EXPECT_TRUE(ring.whole) << "the ring is cut by its parent's edge";
    EXPECT_EQ(ring.otherPixels, 0) << "the ring is covered in places";
    EXPECT_GE(testing::Contrast(ring.colour, ring.background), testing::kVisibleContrast)
        << ring.colour.name().toStdString() << " on " << ring.background.name().toStdString();
}

// At least 2 pixels wide all round, and at least 3:1 against what the
// window shows there without it: on the strips' and frames' blue, on the
// pages' grey, and on the dialogs' grey.
TEST_F(Keyboard, TheFocusedControlShowsARingThatCanBeSeen) {
    ASSERT_GE(kFocusRingWidthPx, 2);
    FormStartUp& line = *window_->FormStartUp;
    for (QWidget* control : std::initializer_list<QWidget*>{
             line.B1_Number_Entry, line.Copy, window_->runStrip.RunTest, window_->runStrip.NextButton,
             window_->toolbar.BtnEnh1[kToolNew], window_->toolbar.BtnEnh2})
        ExpectRingSeen(control);

    Run().LoadPage(kServicesPage);
    FormServices& services = *window_->FormServices;
    ExpectRingSeen(services.Text1);
    ExpectRingSeen(services.findChild<QCheckBox*>());
    Run().LoadPage(kBertPage);
    ExpectRingSeen(window_->FormBert->BertCombo[0]);

    FrmPrtOption print(window_.get());
    Activate(&print);
    ExpectRingSeen(print.command1[kPrintText]);
    frmmsgbox box(window_.get());
    box.Fill("A prompt", kButtonSetSaveExit, "Title");
    Activate(&box);
    ExpectRingSeen(box.command1[1]);
}

// The colour is chosen by what lies around the control, on a scaled screen
// too, whose picture has more pixels than the widgets' units.
TEST(FocusRingColour, StandsOutFromWhatLiesAroundTheControl) {
    const QColor dark = BgrColor(kSkinFocusOnLight), light = BgrColor(kSkinFocusOnDark);
    const QRect control(kFocusRingWidthPx, kFocusRingWidthPx, 40, 20);
    for (qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        for (auto [around, face, expected] : {std::tuple{QColor("#002868"), QColor(Qt::white), light},
                                               std::tuple{QColor("#c0c0c0"), QColor("#002868"), dark}}) {
            const QSize units = control.size().grownBy(QMargins(1, 1, 1, 1) * kFocusRingWidthPx);
            QImage picture(units * ratio, QImage::Format_RGB32);
            picture.setDevicePixelRatio(ratio);
            picture.fill(around);
            QPainter(&picture).fillRect(control, face);  // in units, as widgets paint
            EXPECT_EQ(FocusRingColour(picture, control), expected) << around.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace lintor
