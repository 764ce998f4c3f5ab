/*
 * Builds a modal question with three buttons and hands back the index of the one pressed. A
 * button's handler stores its index in PrintChoice and ends the dialog's event loop; Ask creates
 * the dialog, runs that loop and reads the member afterwards. PrintChoice starts as kPrintCancel,
 * so leaving without a button counts as Cancel.
 */
#include "lintor/print/frm_prt_option.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/bgr_color.h"
#include "common/button_caption.h"
#include "common/colours.h"
#include "common/twips.h"

namespace lintor {

namespace {
constexpr int kWidthTwips = 6375;
constexpr int kHeightTwips = 2040;
constexpr std::uint32_t kQuestionFace = kColourFrame;
constexpr std::uint32_t kQuestionText = kColourWhite;
constexpr const char* kQuestion = "Would you like to print the Current information as the Forms or as a Text file ?";
// The order is that of kPrintForms, kPrintText and kPrintCancel, since a button's index becomes
// the choice.
constexpr std::array<const char*, kPrintChoiceCount> kCaptions{"Form", "Text", "Cancel"};
constexpr std::array<char, kPrintChoiceCount> kLetters{'F', 'T', 'C'};  // Alt presses them
}  // namespace

FrmPrtOption::FrmPrtOption(QWidget* owner) : QDialog(owner) {
    setObjectName("FrmPrtOption");
    setWindowTitle("Print Option");
    // No control box: the buttons are the only way out, besides Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel);
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(kQuestion, this);
    question->setObjectName("Label1");
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    question->setAutoFillBackground(true);
    question->setStyleSheet(QString("QLabel { background: %1; color: %2; }")
                                .arg(BgrColor(kQuestionFace).name(), BgrColor(kQuestionText).name()));
    layout->addWidget(question, 1);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < kPrintChoiceCount; ++i) {
        command1[i] = new QPushButton(WithMnemonic(kCaptions[i], QLatin1Char(kLetters[i])), this);
        command1[i]->setObjectName(QString("command1_%1").arg(i));
        // Without this, Enter could press a button as the dialog's default.
        command1[i]->setAutoDefault(false);
        row->addWidget(command1[i]);
        connect(command1[i], &QPushButton::clicked, this, [this, i] {
            // Cancel ends through accept() too, so PrintChoice tells the choice and the result of
            // exec() does not.
            PrintChoice = i;
            accept();
        });
    }
    layout->addLayout(row);
}

int FrmPrtOption::Ask(QWidget* owner) {
    FrmPrtOption dialog(owner);
    if (owner != nullptr) {
        const QRect over = owner->frameGeometry();
        // Puts centre on centre: an owner centred at (500, 400) and a dialog whose rect centre is
        // (200, 60) give (300, 340).
        dialog.move(over.center() - dialog.rect().center());
    }
    dialog.exec();
    return dialog.PrintChoice;
}

}  // namespace lintor
