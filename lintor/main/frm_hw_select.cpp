/*
 * Asks which hardware generation is in use and sets the program folder up for it. A click on a
 * button or its picture leads to Select, which checks the library pair, installs it, stores the
 * choice and only then lets the dialog close. The function frmHWselect runs the dialog modally
 * over its owner and links it to the start page's pictures when the owner is the main window.
 * Until a choice has gone through, the flag chosen_ keeps the dialog open.
 */
#include "lintor/main/frm_hw_select.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include "common/bgr_color.h"
#include "common/button_caption.h"
#include "common/colours.h"
#include "common/frmmsgbox.h"
#include "common/picture_file.h"
#include "lintor/windows/line_page.h"
#include "lintor/session/library_pair.h"
#include "lintor/session/library_pair_check.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/desktop/user_settings.h"
#include "common/twips.h"

namespace lintor {

namespace {
constexpr int kWidthTwips = 7710, kHeightTwips = 8115;
constexpr int kPictureWidthTwips = 2535, kPictureHeightTwips = 6255;
constexpr std::uint32_t kDialogFace = kColourLabel;
constexpr double kPromptPoints = 13.5;
constexpr const char* kPromptFont = "MS Sans Serif";

// The parent owns the label. The box has a fixed size and the picture is stretched to fill it, so
// a file with other proportions shows distorted rather than changing the layout.
ClickLabel* Picture(const QString& file, const char* name, QWidget* parent) {
    auto* label = new ClickLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(kPictureWidthTwips / kTwipsPerPixel, kPictureHeightTwips / kTwipsPerPixel);
    label->setScaledContents(true);
    // A picture that cannot be loaded leaves its box empty.
    label->setPixmap(LoadPicture(file));
    return label;
}
}  // namespace

// With these flags the window has a title but no close button. The checker is looked up beside the
// running executable, not in programDir, which may be another folder.
FrmHWselect::FrmHWselect(const QString& programDir, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      pairChecker(QDir(QCoreApplication::applicationDirPath()).filePath(kPairCheckProgram)),
      programDir_(programDir) {
    setObjectName("frmHWselect");
    setWindowTitle(kHardwareSelectionCaption);
    setFixedSize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel);
    setStyleSheet(QString("QDialog#frmHWselect { background: %1; }").arg(BgrColor(kDialogFace).name()));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(kHardwareSelectionPrompt, this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont font(kPromptFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(kPromptPoints);
    Label1->setFont(font);
    Label1->setStyleSheet(QString("color: %1; background: %2;")
                              .arg(BgrColor(kColourWhite).name(), BgrColor(kColourFrame).name()));
    grid->addWidget(Label1, 0, 0, 1, 2);
    version1 = new QPushButton(WithMnemonic("Lintor Type 1", QLatin1Char('1')), this);
    version1->setObjectName("version1");
    Version2 = new QPushButton(WithMnemonic("Lintor Type 2", QLatin1Char('2')), this);
    Version2->setObjectName("Version2");
    const QDir dir(programDir_);
    Image1 = Picture(dir.filePath(kOldPicture), "Image1", this);
    Image2 = Picture(dir.filePath(kNewPicture), "Image2", this);
    grid->addWidget(version1, 1, 0);
    grid->addWidget(Version2, 1, 1);
    grid->addWidget(Image1, 2, 0, Qt::AlignHCenter);
    grid->addWidget(Image2, 2, 1, Qt::AlignHCenter);
    // Button and picture of a generation share one handler, so both ways of choosing go through
    // the same checks.
    connect(version1, &QPushButton::clicked, this, [this] { Select(kGenerationOlder); });
    connect(Image1, &ClickLabel::clicked, this, [this] { Select(kGenerationOlder); });
    connect(Version2, &QPushButton::clicked, this, [this] { Select(kGenerationNewer); });
    connect(Image2, &ClickLabel::clicked, this, [this] { Select(kGenerationNewer); });
}

// The order of steps is the rule here: check, copy, store, show, close. Each failure returns
// before the setting is written and before chosen_ is set, so the stored type changes only after
// its pair has been installed.
void FrmHWselect::Select(int generation) {
    // A pair that cannot be used is never copied over the working one, and
    // no choice is stored, so it is offered again.
    if (auto unusable = CheckLibraryPair(pairChecker, programDir_, generation)) {
        // The number fills %1 first; the call with two arguments then fills %2 and %3 in one pass,
        // so a percent sign in the file name or the reason is not taken for a place marker.
        ShowMessage(QString("The library files of Lintor Type %1 cannot be used on this computer.\r\n"
                            "%2: %3\r\nThe libraries in the program folder were not changed.")
                        .arg(generation)
                        .arg(unusable->file, unusable->reason),
                    0, kPairNotCopiedTitle, this);
        return;
    }
    if (auto failure = InstallLibraryPair(programDir_.toStdString(), generation)) {
        ShowMessage(QString("The library files of Lintor Type %1 could not be copied into the program folder.\r\n"
                            "%2: %3\r\nNothing was changed.")
                        .arg(generation)
                        .arg(QString::fromStdString(failure->file), QString::fromStdString(failure->error.message())),
                    0, kPairNotCopiedTitle, this);
        return;
    }
    const QString hwType = QString::number(generation);
    UserSettings().setValue(kHwTypeKey, hwType);
    if (showPictures) showPictures(hwType);
    // Set before accept, because closeEvent refuses to close while it is false.
    chosen_ = true;
    accept();
}

// A close event arrives accepted, so leaving it alone lets the window close. The base handler is
// not called: it closes by way of reject, which does nothing in this class, and the dialog would
// stay open.
void FrmHWselect::closeEvent(QCloseEvent* event) {
    if (!chosen_) event->ignore();
}

// An owner of another type, or none, leaves showPictures empty, and Select then skips that step.
// The dialog lives on the stack, and exec returns once a choice has been accepted.
void frmHWselect(QWidget* owner, const QString& programDir) {
    FrmHWselect dialog(programDir, owner);
    if (auto* window = qobject_cast<MdiFormLintor*>(owner))
        dialog.showPictures = [window](const QString& hwType) { window->FormStartUp->SetHardwareType(hwType); };
    if (owner != nullptr) {
        // Centres the dialog on the owner's frame in screen coordinates: with the centre at (800,
        // 600), a dialog of 500 by 540 goes to (550, 330).
        const QRect area = owner->frameGeometry();
        dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    dialog.exec();
}

}  // namespace lintor
