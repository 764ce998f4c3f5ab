/*
 * Builds and runs a fixed-size message box whose buttons come from a table of button sets. The
 * constructor makes three buttons once; Fill then gives them captions, answer codes, places and
 * the default for one message, and has to run before the box is shown. A click copies the button's
 * code into the result and closes the box, and ShowMessage returns that code to its caller.
 * ShowTableMessage takes title and prompt from a message table first.
 */
#include "common/frmmsgbox.h"
#include "common/button_caption.h"
#include "common/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace lintor {

namespace {

// The box was laid out in twips; 15 twips make one pixel at 96 dpi.
constexpr int Px(int twips) { return twips / kTwipsPerPixel; }

// In twips, like the other places and sizes up to the prompt's: 9795 by 2910 becomes 653 by 194
// pixels.
constexpr int kBoxWidth = 9795, kBoxHeight = 2910;
constexpr int kButtonWidth = 2670, kButtonHeight = 675, kButtonTop = 2100;
constexpr std::array<int, kMessageButtonCount> kButtonLeft = {720, 3540, 6360};
constexpr int kPromptLeft = 780, kPromptTop = 120, kPromptWidth = 8235, kPromptHeight = 1695;
constexpr int kIconMargin = 8, kIconSize = 32;
constexpr double kPromptPointSize = 9.75;
constexpr const char* kBoxGrey = "#C0C0C0";
constexpr int kStyleMask = 15;

struct ButtonSet {
    int style;
    std::array<ButtonSpec, kMessageButtonCount> buttons;
};
constexpr const char* kCancelCaption = "Cancel";
// The empty caption is what hides a button in Fill; the tag of a hidden button is not reached by a
// click.
constexpr ButtonSpec kHidden{"", kAnswerNone};
constexpr ButtonSpec kCancel{kCancelCaption, kAnswerNo, 'C'};
constexpr ButtonSet kButtonSets[] = {
    {kButtonSetYesNo, {kHidden, {"Yes", kAnswerYes, 'Y'}, {"No", kAnswerNo, 'N'}}},
    {kButtonSetRetryCancel, {kHidden, {"Retry", kAnswerRetry, 'R'}, {kCancelCaption, kAnswerCancel2, 'C'}}},
    {kButtonSetSaveExit, {{{"Save && Exit", kAnswerSaveExit, 'S'}, {"Exit Only", kAnswerYes, 'E'}, kCancel}}},
    {kButtonSetSaveNew, {{{"Save && New", kAnswerSaveNew, 'S'}, {"New Only", kAnswerYes, 'N'}, kCancel}}},
    {kButtonSetSaveAuto, {{{"Save && Auto", kAnswerSaveAuto, 'S'}, {"Auto Only", kAnswerYes, 'A'}, kCancel}}},
    {kButtonSetHardwareSelect,
     {{{"H/W select", kAnswerHardwareSelect, 'H'}, {"Retry", kAnswerYes, 'R'}, kCancel}}},
};
constexpr std::array<ButtonSpec, kMessageButtonCount> kOkOnly = {kHidden, {"OK", kAnswerOk, 'O'}, kHidden};

}  // namespace

std::array<ButtonSpec, kMessageButtonCount> ButtonSetButtons(int style) {
    // Bits above the low four are dropped before the lookup, so style 0x24 finds the same set as
    // style 4.
    for (const ButtonSet& set : kButtonSets)
        if (set.style == (style & kStyleMask)) return set.buttons;
    return kOkOnly;
}

frmmsgbox::frmmsgbox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmmsgbox");
    setModal(true);
    setFixedSize(Px(kBoxWidth), Px(kBoxHeight));
    setStyleSheet(QString("QDialog#frmmsgbox { background: %1; }").arg(kBoxGrey));

    iconLabel = new QLabel(this);
    iconLabel->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kIconSize, kIconSize));
    iconLabel->setGeometry(kIconMargin, kIconMargin, kIconSize, kIconSize);

    promptLabel = new QLabel(this);
    promptLabel->setObjectName("prompt");
    promptLabel->setGeometry(Px(kPromptLeft), Px(kPromptTop), Px(kPromptWidth), Px(kPromptHeight));
    promptLabel->setAlignment(Qt::AlignCenter);
    promptLabel->setWordWrap(true);
    // Without this Qt would guess the format, and a prompt holding something like "<b>" could be
    // shown as rich text.
    promptLabel->setTextFormat(Qt::PlainText);
    QFont font = promptLabel->font();
    font.setPointSizeF(kPromptPointSize);
    font.setBold(true);
    promptLabel->setFont(font);
    promptLabel->setStyleSheet("color: black;");

    for (int i = 0; i < kMessageButtonCount; ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString("command1_%1").arg(i));
        button->setGeometry(Px(kButtonLeft[i]), Px(kButtonTop), Px(kButtonWidth), Px(kButtonHeight));
        // Enter presses the default button, or the one Tab has moved to.
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, button] {
            // The tag is read at the click and not when connecting, so Fill can give the button
            // another code without a new connection.
            messageResult_ = button->property("tag").toInt();
            accept();
        });
        command1[i] = button;
    }
}

void frmmsgbox::Fill(const QString& prompt, int style, const QString& title) {
    setWindowTitle(title);
    QString text = prompt;
    text.replace("\r\n", "\n");
    promptLabel->setText(text);
    const auto buttons = ButtonSetButtons(style);
    int visible = 0;
    for (int i = 0; i < kMessageButtonCount; ++i) {
        QPushButton* b = command1[i];
        const QString caption = QString::fromUtf8(buttons[i].caption);
        b->setText(WithMnemonic(caption, QLatin1Char(buttons[i].key)));
        b->setProperty("tag", buttons[i].tag);
        b->setVisible(!caption.isEmpty());
        // Back to the button's own place, since an earlier Fill may have moved it to centre a
        // pair.
        b->move(Px(kButtonLeft[i]), Px(kButtonTop));
        // With two buttons shown it is the left one that is hidden, so the centring below starts
        // at index 1. The middle button goes from 3540 to 3540 - 1335 = 2205 twips, pixel 147, and
        // the right one from 6360 to 5025, pixel 335.
        if (!caption.isEmpty()) ++visible;
    }
    // Two buttons are centred as a pair: each moves left by half its width.
    if (visible == 2)
        for (int i = 1; i < kMessageButtonCount; ++i) command1[i]->move(Px(kButtonLeft[i] - kButtonWidth / 2), Px(kButtonTop));
    // Cleared first, so that a set without "Cancel" does not keep the button of an earlier
    // message.
    cancelButton_ = nullptr;
    bool first = true;
    for (QPushButton* b : command1) {
        // The box itself is usually not on screen yet, when isVisible would be false for all its
        // buttons; this asks whether the button would show along with the box.
        const bool shown = b->isVisibleTo(this);
        b->setDefault(shown && first);
        if (shown && first) b->setFocus();
        if (shown) first = false;
        // Found by caption and not by code, because "Cancel" answers kAnswerCancel2 in the retry
        // set but kAnswerNo in the others.
        if (shown && CaptionOf(b) == kCancelCaption) cancelButton_ = b;
    }
}

void frmmsgbox::reject() {
    // Escape answers with the box's cancel button; a box without one stays.
    if (cancelButton_ != nullptr) cancelButton_->click();
}

// QDialog would turn a close request into reject(), and so into "Cancel"; ignoring the event
// leaves the box open and unanswered.
void frmmsgbox::closeEvent(QCloseEvent* event) { event->ignore(); }

int ShowMessage(const QString& prompt, int style, const QString& title, QWidget* owner) {
    frmmsgbox box(owner);
    box.Fill(prompt, style, title);
    box.exec();
    return box.MessageResult();
}

int ShowTableMessage(const MessageTable& table, int entry, int style, QWidget* owner, const QString& detail) {
    QString title, prompt;
    // An entry outside the table still shows a box, with an empty title and only the detail as its
    // text.
    if (entry >= 0 && entry < kMessageEntryCount) {
        title = QString::fromStdString(table.Titles[entry]);
        prompt = QString::fromStdString(table.Prompts[entry]);
    }
    // Table prompts end with a line end, so the detail starts a line of its own.
    prompt += detail;
    if (owner != nullptr && owner->isMinimized()) owner->showNormal();
    QApplication::beep();
    return ShowMessage(prompt, style, title, owner);
}

}  // namespace lintor
