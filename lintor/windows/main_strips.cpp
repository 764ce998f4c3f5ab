#include "lintor/windows/main_strips.h"

#include <QHBoxLayout>

#include "common/bgr_color.h"
#include "common/colours.h"
#include "lintor/windows/strip_mnemonics.h"
#include "lintor/windows/window_metrics.h"

namespace lintor {

namespace {
QPushButton* StripButtonWidget(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setMinimumWidth(160);
    return b;
}

constexpr std::array<const char*, kStatusFrameCount> kFrameCaptions{"", "Called Number", "Connected Number",
                                                                    "Test Title", "Calling Number"};
// The frame that holds each label Label1(i).
constexpr std::array<int, kStatusLabelCount> kLabelFrame{kTitleFrame, kCalledFrame, kConnectedFrame, kCallingFrame};
}  // namespace

RunStripWidgets BuildRunStrip(QWidget* parent) {
    RunStripWidgets w;
    w.strip = new QWidget(parent);
    w.strip->setObjectName("RunStrip");
    auto* row = new QHBoxLayout(w.strip);
    w.PreviousButton = StripButtonWidget(w.strip, "PreviousButton");
    w.RunTest = StripButtonWidget(w.strip, "RunTest");
    w.NextButton = StripButtonWidget(w.strip, "NextButton");
    // A hidden Previous or Next keeps its room, so Run Test stays centred.
    for (QPushButton* side : {w.PreviousButton, w.NextButton}) KeepRoomWhenHidden(side);
    row->addWidget(w.PreviousButton);
    row->addStretch();
    row->addWidget(w.RunTest);
    row->addStretch();
    row->addWidget(w.NextButton);
    return w;
}

StatusStripWidgets BuildStatusStrip(QWidget* parent) {
    StatusStripWidgets w;
    for (int i = 0; i < kStatusFrameCount; ++i) {
        w.Frame2[i] = new QGroupBox(kFrameCaptions[i], i == kStatusStrip ? parent : w.Frame2[kStatusStrip]);
        w.Frame2[i]->setObjectName(QString("Frame2_%1").arg(i));
    }
    // White on the strip's blue, the numbers and the test title as well as
    // the frames' captions.
    w.Frame2[kStatusStrip]->setStyleSheet(QString("QGroupBox { background: %1; color: %2; } QLabel { color: %2; }")
                                              .arg(BgrColor(kColourFrame).name(), BgrColor(kColourWhite).name()));
    // Review hides the strip: its room stays, so the pages keep their live size.
    KeepRoomWhenHidden(w.Frame2[kStatusStrip]);
    auto* row = new QHBoxLayout(w.Frame2[kStatusStrip]);
    for (int f : {kCalledFrame, kConnectedFrame, kTitleFrame, kCallingFrame}) {
        row->addWidget(w.Frame2[f]);
        new QHBoxLayout(w.Frame2[f]);
    }
    for (int i = 0; i < kStatusLabelCount; ++i) {
        w.Label1[i] = new QLabel(w.Frame2[kLabelFrame[i]]);
        w.Label1[i]->setObjectName(QString("Label1_%1").arg(i));
        w.Frame2[kLabelFrame[i]]->layout()->addWidget(w.Label1[i]);
    }
    return w;
}

void ShowStripButton(QPushButton* button, const StripButton& state) {
    button->setVisible(state.visible);
    button->setEnabled(state.enabled);
    button->setText(StripButtonText(QString::fromStdString(state.caption)));
    // The colours go in the palette, set only when they change: a style
    // sheet of the button's own would outweigh the skin's look of a
    // disabled button, and every new sheet re-styles the button and leaves
    // another cached picture of it behind.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, BgrColor(state.textColour));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, BgrColor(state.textColour));
    palette.setColor(QPalette::Active, QPalette::Button, BgrColor(state.faceColour));
    palette.setColor(QPalette::Inactive, QPalette::Button, BgrColor(state.faceColour));
    if (palette != button->palette()) button->setPalette(palette);
}

}  // namespace lintor
