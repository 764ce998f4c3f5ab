/*
 * Builds the strip from a table of buttons, left to right in table order, with Help apart at the
 * right end. BuildToolbar fills a ToolbarWidgets and passes it to ShowToolbarStrip, which later
 * calls can use to show or hide the same strip.
 */
#include "lintor/windows/toolbar_strip.h"
#include "common/twips.h"
#include "lintor/windows/strip_mnemonics.h"

#include <QHBoxLayout>

namespace lintor {

namespace {

struct Button {
    int index;
    const char* caption;
    const char* tip;
};
constexpr std::array<Button, 7> kButtons{{
    {kToolAuto, "Auto Test", "Select, Run, or Create an Auto Test pattern"},
    {kToolNew, "New", "Start Communications with the Handheld, and check Network Connection"},
    {kToolReview, kReviewButtonCaption, "Review of Saved Tests"},
    {kToolPrint, "Print", "Print Currently Viewed Information"},
    {kToolExit, "Exit", "Exit Program"},
    {kToolTrace, kTraceOnCaption, "Captures 'D' Channel Information"},
    {kToolAnalyser, kAnalyserCaption, "Launch D-Channel Decode software (Tracova)"},
}};
// Half of the extra height for each side. Whole-number division rounds down, so the top and bottom
// margins together never exceed the extra height.
constexpr int kStripMarginPx = kToolbarStripExtraTwips / kTwipsPerPixel / 2;
}  // namespace

ToolbarWidgets BuildToolbar(QWidget* parent) {
    ToolbarWidgets w;
    w.Picture1 = new QWidget(parent);
    w.Picture1->setObjectName("Picture1");
    auto* row = new QHBoxLayout(w.Picture1);
    row->setContentsMargins(kStripMarginPx, kStripMarginPx, kStripMarginPx, kStripMarginPx);
    for (const Button& b : kButtons) {
        auto* button = new QPushButton(StripButtonText(b.caption), w.Picture1);
        button->setObjectName(QString("BtnEnh1_%1").arg(b.index));
        button->setToolTip(b.tip);
        // Stored under the tool's index, not its place in the table, so the slot of kToolToolbar
        // stays null.
        w.BtnEnh1[b.index] = button;
        row->addWidget(button);
    }
    row->addStretch();
    w.BtnEnh2 = new QPushButton(StripButtonText(kHelpCaption), w.Picture1);
    w.BtnEnh2->setObjectName("BtnEnh2");
    row->addWidget(w.BtnEnh2);
    ShowToolbarStrip(w, true);
    return w;
}

void ShowToolbarStrip(const ToolbarWidgets& toolbar, bool shown) {
    // Measured from a button, so the buttons must exist before the first call.
    const int height = toolbar.BtnEnh1[kToolAuto]->sizeHint().height() + kToolbarStripExtraTwips / kTwipsPerPixel;
    toolbar.Picture1->setFixedHeight(shown ? height : 0);
    toolbar.Picture1->setVisible(shown);
}

}  // namespace lintor
