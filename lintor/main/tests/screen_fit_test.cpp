// Every window of the main program on the screens it was laid out for
// (1024 x 768, 1366 x 768), on a scaled laptop's (1280 x 688) and on a
// netbook's (1024 x 600), fake screens of the offscreen platform: its frame
// inside the screen's available geometry and every control inside the
// window and the screen, or in a scroll area whose room is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include "common/frmmsgbox.h"
#include "lintor/windows/form_auto.h"
#include "lintor/main/form_auto_context.h"
#include "lintor/review/form_hand_held_tests.h"
#include "lintor/windows/form_incomming.h"
#include "lintor/windows/form_services.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/frm_hw_select.h"
#include "lintor/print/frm_prt_option.h"
#include "lintor/main/main_window_life.h"
#include "lintor/runs/run_control.h"
#include "lintor/main/tests/toolbar_fixture.h"
#include "lintor/pages/report.h"
#include "testing/qt/screen_fit.h"

namespace lintor {
namespace {

using toolbar_test::FakeLinkWindow;
using toolbar_test::WaitUntil;

// More than the Tab stops of the window: Tab goes round them all.
constexpr int kMostTabStops = 120;

class ScreenFit : public FakeLinkWindow, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        FakeLinkWindow::SetUp();
        screen_ = testing::FakeScreen(GetParam());
        ASSERT_NE(screen_, nullptr) << "run with the fake screens' platform";
        window_->setScreen(screen_);
        life_ = new MainWindowLife(*window_, program_.path(), {program_.filePath("desk"), program_.filePath("apps")});
        life_->showHardwareSelection = [](QWidget*) {};
        life_->holdScreenSaver = false;
        life_->Load();
        window_->show();
        ASSERT_TRUE(WaitUntil([&] { return life_->Activated; }));
    }
    // Shows a dialog of the main window as the program does and checks it.
    void ExpectDialogFits(QWidget* dialog) {
        dialog->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->screen(), screen_) << dialog->objectName().toStdString();
        ExpectFits(dialog);
        dialog->hide();
    }
    static void ExpectFits(const QWidget* window) {
        const QStringList problems = testing::FitProblems(window);
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    }

    QScreen* screen_ = nullptr;
    MainWindowLife* life_ = nullptr;  // a child of the window
};

// Live and in review: review keeps the live layout, yet disables and hides
// inputs of its own.
TEST_P(ScreenFit, TheMainWindowWithEachPage) {
    auto expectEachPageFits = [this] {
        for (int page : {kLinePage, kServicesPage, kBertPage}) {
            SCOPED_TRACE(page);
            window_->Run().LoadPage(page);
            QCoreApplication::processEvents();
            ExpectFits(window_.get());
        }
    };
    expectEachPageFits();
    const QString report = program_.filePath(QString(kResultsFolder) + "/20240131__09-05-03__555555.LNT");
    ASSERT_FALSE(report::WriteReport(report.toStdString(), window_->Pages(), {2024, 1, 31, 9, 5, 3, 0}));
    ASSERT_TRUE(window_->loadandshow(report));
    SCOPED_TRACE("review");
    expectEachPageFits();
}

// The pages scroll by the page shown: one that fits the room shows whole,
// without a scroll bar, even where a taller page would need one.
TEST_P(ScreenFit, OnlyAPageTallerThanItsRoomScrolls) {
    window_->BuildPendingParts();
    const auto* area = window_->findChild<QScrollArea*>("PageHostScroll");
    ASSERT_NE(area, nullptr);
    for (int page : {kLinePage, kServicesPage, kBertPage}) {
        SCOPED_TRACE(page);
        window_->Run().LoadPage(page);
        QCoreApplication::processEvents();
        const QWidget* shown = window_->PageHost->currentWidget();
        const int needed = shown->minimumSizeHint().height() + window_->PageHost->layout()->contentsMargins().top() +
                           window_->PageHost->layout()->contentsMargins().bottom();
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), needed > area->viewport()->height())
            << "the page needs " << needed << ", its room is " << area->viewport()->height();
    }
}

// Tab goes from control to control, never to the scroll area, and the area
// scrolls each control of the page it reaches into view.
TEST_P(ScreenFit, TabScrollsToEveryControlItReaches) {
    window_->BuildPendingParts();
    window_->Run().LoadPage(kServicesPage);  // the tallest page
    window_->activateWindow();
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == window_.get(); }));
    const auto* area = window_->findChild<QScrollArea*>("PageHostScroll");
    ASSERT_NE(area, nullptr);
    window_->FormServices->Text1->setFocus(Qt::TabFocusReason);
    int onThePage = 0;
    for (int step = 0; step < kMostTabStops; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        SCOPED_TRACE(focus->metaObject()->className() + std::string(" ") + focus->objectName().toStdString());
        EXPECT_NE(focus, area);
        if (!window_->PageHost->isAncestorOf(focus)) continue;
        ++onThePage;
        const QRect shown(focus->mapTo(area->viewport(), QPoint(0, 0)), focus->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "at " << shown.y() << ", the room is "
                                                               << area->viewport()->height() << " high";
    }
    EXPECT_GT(onThePage, 0);
}

TEST_P(ScreenFit, RunTestStaysCentredWhenPreviousOrNextIsHidden) {
    RunControl& run = window_->Run();
    for (auto [previous, next] : {std::pair{false, true}, std::pair{true, false}, std::pair{true, true}}) {
        SCOPED_TRACE(QString("previous %1 next %2").arg(previous).arg(next).toStdString());
        run.RunTest.visible = true;
        run.PreviousButton.visible = previous;
        run.NextButton.visible = next;
        window_->ShowRunState();
        QCoreApplication::processEvents();
        const QPushButton* button = window_->runStrip.RunTest;
        const int centre = button->mapTo(window_.get(), button->rect().center()).x();
        EXPECT_NEAR(centre, window_->width() / 2, 1);
    }
}

TEST_P(ScreenFit, TheTitleBarIsOnTheScreen) {
    EXPECT_EQ(window_->frameGeometry().top(), screen_->availableGeometry().top());
    // A window manager can fit the window under its title bar.
    EXPECT_LE(window_->minimumSizeHint().height() + testing::kTitleBarAllowancePx,
              screen_->availableGeometry().height());
}

TEST_P(ScreenFit, TheNumberHistoryPopupShowsWholeInsideThePage) {
    FormStartUp& page = *window_->FormStartUp;
    window_->PageHost->setCurrentIndex(kLinePage);
    QCoreApplication::processEvents();
    page.OpenHistory();
    QTableWidget* grid = page.vbalGrid2;
    grid->viewport()->releaseMouse();
    const QRect popup(grid->mapToGlobal(QPoint(0, 0)), grid->size());
    EXPECT_TRUE(QRect(page.mapToGlobal(QPoint(0, 0)), page.size()).contains(popup));
    EXPECT_TRUE(screen_->availableGeometry().contains(popup));
    // Every row and both columns without scrolling.
    const int rows = grid->horizontalHeader()->height() + grid->verticalHeader()->length();
    EXPECT_LE(rows, grid->viewport()->height() + grid->horizontalHeader()->height());
    EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
    grid->hide();
}

TEST_P(ScreenFit, TheAutoTestDialog) {
    bool seen = false;
    testing::OnNextModal([&](QWidget* dialog) {
        seen = true;
        ExpectFits(dialog);
        dialog->close();
    });
    window_->ShowFormAuto();
    EXPECT_TRUE(seen);
}

TEST_P(ScreenFit, TheMainWindowsDialogs) {
    for (bool connected : {true, false}) {
        FormHandHeldTests review(window_.get(), program_.filePath(kResultsFolder), connected);
        ExpectDialogFits(&review);
    }
    FrmPrtOption print(window_.get());
    ExpectDialogFits(&print);
    FrmHWselect hardware(program_.path(), window_.get());
    ExpectDialogFits(&hardware);
    window_->BuildPendingParts();
    ExpectDialogFits(window_->IncomingForms[0].get());
    for (int set : {0, 4, 8, 11}) {
        frmmsgbox box(window_.get());
        box.Fill("A prompt of two lines\r\nthat the box must hold.", set, "Title");
        ExpectDialogFits(&box);
    }
}

INSTANTIATE_TEST_SUITE_P(FakeScreens, ScreenFit, ::testing::ValuesIn(testing::kFakeScreenNames),
                         [](const ::testing::TestParamInfo<const char*>& screen) { return std::string(screen.param); });

}  // namespace
}  // namespace lintor
