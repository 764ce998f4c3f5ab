// The dialog's controls and their look: a fixed, centred dialog on the
// background picture, dark blue frames with white text.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "firmware/form_firmware.h"
#include "common/bgr_color.h"

namespace firmware {

namespace {

// 8040 x 7200 twips at 15 twips a pixel.
constexpr int kDialogWidth = 536;
constexpr int kDialogHeight = 480;
// A picture's 440 pixels leave 96 of the dialog's 536 for the layout margins, the frame's border
// and its padding.
constexpr int kPictureWidth = 440;
constexpr int kPictureHeight = 220;
constexpr int kThinBarHeight = 6;
constexpr const char* kIncompleteText =
    "The firmware update did not complete.\nRun it again before the Handheld is used.";

// The object name has to be set for the style to work: the sheet selects the group box by `#name`,
// so its background and border stay off other group boxes. The plain QLabel rule does reach the
// labels inside. The frame belongs to `parent`, but the caller still has to put it in a layout.
QGroupBox* Frame(const char* name, const char* caption, QWidget* parent) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    const QString blue = lintor::BgrColor(lintor::kColourFrame).name();
    frame->setStyleSheet(QString("QGroupBox#%1 { background-color: %2; color: white; border: 1px solid white;"
                                 " margin-top: 1.2em; padding: 6px; }"
                                 "QGroupBox#%1::title { subcontrol-origin: margin; left: 8px; color: white; }"
                                 "QLabel { color: white; }")
                             .arg(name, blue));
    // A hidden widget takes no room in its layout, so frames that are not shown leave no gap.
    frame->hide();
    return frame;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

// The control pointers are null until this has run. Qt parents own the widgets, and the order of
// the addWidget calls is their order from top to bottom.
void FormFirmWare::BuildControls() {
    setFixedSize(kDialogWidth, kDialogHeight);
    auto* layout = new QVBoxLayout(this);

    auto* buttons = new QHBoxLayout;
    CommandGo = Button("CommandGo", "Update Handheld Firmware Now!", this);
    BtnEnh1 = Button("BtnEnh1", "Exit ", this);
    buttons->addWidget(CommandGo, 1);
    buttons->addWidget(BtnEnh1);
    layout->addLayout(buttons);

    Frame3 = Frame("Frame3", "Connection Process", this);
    auto* pages = new QVBoxLayout(Frame3);
    LabelPort = new QLabel(Frame3);
    LabelPort->setObjectName("LabelPort");
    LabelPort->setAlignment(Qt::AlignCenter);
    LabelPort->setWordWrap(true);
    pages->addWidget(LabelPort);
    // The pages share one column, so only one may be visible at a time: three of 220 pixels need
    // 660, more than the dialog's 480. The index starts at 0, while InstructionPage starts at 1.
    for (int i = 0; i < kInstructionPages; ++i) {
        Picture1[i] = new QLabel(Frame3);
        Picture1[i]->setObjectName(QString("Picture1_%1").arg(i));
        Picture1[i]->setFixedSize(kPictureWidth, kPictureHeight);
        // Stretches a picture of another size to the label, without keeping its proportions.
        Picture1[i]->setScaledContents(true);
        pages->addWidget(Picture1[i], 0, Qt::AlignHCenter);
    }
    auto* paging = new QHBoxLayout;
    ButtonPrevious = Button("ButtonPrevious", "Previous", Frame3);
    ButtonNext = Button("ButtonNext", "Next", Frame3);
    paging->addWidget(ButtonPrevious);
    paging->addStretch(1);
    paging->addWidget(ButtonNext);
    pages->addLayout(paging);
    layout->addWidget(Frame3);

    Frame1 = Frame("Frame1", "Update Process", this);
    auto* progress = new QVBoxLayout(Frame1);
    Label1[1] = new QLabel("Handheld Firmware update in Progress!", Frame1);
    Label1[0] = new QLabel("Handheld Firmware update Completed!", Frame1);
    ProgressBar = new QProgressBar(Frame1);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar1 = new QProgressBar(Frame1);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedHeight(kThinBarHeight);
    ProgressBar1->setTextVisible(false);
    for (QProgressBar* bar : {ProgressBar, ProgressBar1}) {
        bar->setRange(0, kProgressMax);
        bar->setValue(0);
        bar->hide();
    }
    // Disabling only changes the look; setValue still moves the bar.
    ProgressBar->setEnabled(false);
    // Index 1 goes first, which puts the progress text above the completed text.
    for (int i : {1, 0}) {
        Label1[i]->setObjectName(QString("Label1_%1").arg(i));
        Label1[i]->setAlignment(Qt::AlignCenter);
        Label1[i]->hide();
        progress->addWidget(Label1[i]);
    }
    progress->addWidget(ProgressBar);
    progress->addWidget(ProgressBar1);
    layout->addWidget(Frame1);

    // A child of the dialog and not of Frame1, so it can be seen while that frame is hidden; it
    // therefore needs its own white text.
    LabelIncomplete = new QLabel(kIncompleteText, this);
    LabelIncomplete->setObjectName("LabelIncomplete");
    LabelIncomplete->setAlignment(Qt::AlignCenter);
    LabelIncomplete->setStyleSheet(QString("QLabel { color: white; background-color: %1; font-weight: bold;"
                                           " padding: 8px; border: 1px solid white; }")
                                       .arg(lintor::BgrColor(lintor::kColourFailFace).name()));
    LabelIncomplete->hide();
    layout->addWidget(LabelIncomplete);
    // Takes the spare height, which keeps the visible controls together at the top.
    layout->addStretch(1);

    SetGoLook(false);
}

}  // namespace firmware
