// The skin and the pages' faces as they are drawn, headless.
#include "lintor/desktop/skin.h"

#include <QImage>
#include <QLabel>
#include <QSet>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>

#include "common/bgr_color.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/windows/line_page.h"
#include "lintor/runs/run_control.h"
#include "lintor/main/tests/toolbar_fixture.h"

namespace lintor {
namespace {

using toolbar_test::FakeLinkWindow;

// The face colour the pages are expected to have, kept as the raw number so that BgrColor converts
// it the same way wherever it is compared.
constexpr std::uint32_t kPageFace = kColourForm;

// Draws the widget off screen and gives one pixel as "#rrggbb". The point counts from the widget's
// own top left corner, and children are drawn too, so a caller must pick a spot that no child or
// writing covers.
QString PixelOf(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at).name(); }

// Equal but for the rounding of a blended face.
bool Near(const QColor& a, const QColor& b) {
    // The allowance holds for each channel on its own: 100 against 102 still matches, 100 against
    // 103 does not.
    constexpr int kRounding = 2;
    return std::abs(a.red() - b.red()) <= kRounding && std::abs(a.green() - b.green()) <= kRounding &&
           std::abs(a.blue() - b.blue()) <= kRounding;
}

class SkinTest : public FakeLinkWindow {};

TEST_F(SkinTest, EveryPagePaintsItsGreyFace) {
    window_->resize(1024, 740);
    window_->show();
    for (QWidget* page : std::initializer_list<QWidget*>{window_->FormStartUp, window_->FormServices, window_->FormBert}) {
        window_->PageHost->setCurrentWidget(page);
        // The corner lies in the page's margin, outside every frame.
        EXPECT_EQ(PixelOf(page, {1, 1}), BgrColor(kPageFace).name()) << page->objectName().toStdString();
    }
}

TEST_F(SkinTest, TheMenuBarAndTheWindowFaceTakeTheSkinColours) {
    Skin(window_.get());
    // The menus can be hidden while the toolbar strip is shown, and a bar without visible entries
    // may have no area to sample.
    for (QAction* menu : window_->menuBar()->actions()) menu->setVisible(true);
    window_->resize(1024, 740);
    window_->show();
    QMenuBar* bar = window_->menuBar();
    // Two pixels from the right end at half height lies beyond the last menu title, so the pixel
    // is face and not writing.
    EXPECT_EQ(PixelOf(bar, {bar->width() - 2, bar->height() / 2}), BgrColor(kSkinFace).name());
    EXPECT_EQ(bar->font().pointSizeF(), kSkinFontPoints);
    EXPECT_FALSE(bar->font().bold());
    EXPECT_TRUE(window_->toolbar.BtnEnh1[kToolNew]->font().bold());
    // The face shows where no page and no texture covers the window.
    window_->centralWidget()->hide();
    EXPECT_EQ(PixelOf(window_.get(), {window_->width() / 2, window_->height() / 2}), BgrColor(kSkinFace).name());
}

TEST_F(SkinTest, LabelsOnTheBitErrorPagesFramesAreReadable) {
    window_->resize(1024, 740);
    window_->show();
    window_->PageHost->setCurrentWidget(window_->FormBert);
    // Counted so that the test cannot pass by finding no label with this text.
    int checked = 0;
    for (QLabel* label : window_->FormBert->findChildren<QLabel*>()) {
        if (label->text() != "Errored Seconds") continue;
        // The parent is grabbed over the label's rectangle, not the label alone, because a label
        // without a fill of its own shows what the frame paints behind it.
        const QImage image = label->parentWidget()->grab(label->geometry()).toImage();
        // Smoothed letter edges give blended colours, so the set is searched for one pixel of the
        // pure writing colour, while the face may differ by the rounding in Near.
        QSet<QString> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) seen << image.pixelColor(x, y).name();
        const QColor face = image.pixelColor(0, 0);
        // White writing on the frame's blue, or black writing on the page's grey.
        const bool whiteOnBlue = Near(face, BgrColor(kColourFrame)) && seen.contains("#ffffff");
        const bool blackOnGrey = Near(face, BgrColor(kPageFace)) && seen.contains("#000000");
        EXPECT_TRUE(whiteOnBlue || blackOnGrey) << face.name().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 2) << "the threshold row and the result row";
}

TEST_F(SkinTest, DisabledButtonsLookDisabled) {
    Skin(window_.get());
    window_->resize(1024, 740);
    window_->show();
    RunControl& run = window_->Run();
    // These fields are only state; the buttons follow when look calls ShowRunState below.
    run.RunTest.visible = run.NextButton.visible = run.PreviousButton.visible = true;
    std::vector<QPushButton*> buttons{window_->runStrip.RunTest, window_->runStrip.NextButton,
                                      window_->runStrip.PreviousButton};
    // The array has empty places, which must be skipped.
    for (QPushButton* b : window_->toolbar.BtnEnh1)
        if (b != nullptr) buttons.push_back(b);
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Switches all the buttons together, carries the state to the widgets and returns a
        // picture of the one under test, so the two pictures differ by the enabled state alone.
        auto look = [&](bool enabled) {
            run.RunTest.enabled = run.NextButton.enabled = run.PreviousButton.enabled = enabled;
            run.toolbarEnabled.fill(enabled);
            window_->ShowRunState();
            EXPECT_EQ(button->isEnabled(), enabled);
            return button->grab().toImage();
        };
        const QImage enabled = look(true);
        const QImage disabled = look(false);
        EXPECT_NE(enabled, disabled);
        // The caption's pixels take the disabled text colour.
        bool greyText = false;
        // Both loop conditions test greyText, so the search ends at the first matching pixel.
        for (int y = 0; y < disabled.height() && !greyText; ++y)
            for (int x = 0; x < disabled.width() && !greyText; ++x)
                greyText = Near(disabled.pixelColor(x, y), BgrColor(kSkinDisabledText));
        EXPECT_TRUE(greyText);
    }
}

}  // namespace
}  // namespace lintor
