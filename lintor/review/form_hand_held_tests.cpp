/*
 * Lays out a fixed-size dialog with a disk side and a handheld side, and turns clicks into calls
 * of the caller's callbacks. SetFolder fills the disk lists and keeps folder_ in step with them,
 * so LoadSelectedFile can join it with a listed name. ShowStoredTests fills the handheld list,
 * from which SelectedEntry serves both uploading and clearing. Buttons and double clicks share the
 * same load methods, so both ways follow the same checks. The callbacks are plain members that may
 * be left unset.
 */
#include "lintor/review/form_hand_held_tests.h"

#include <QDir>

#include "common/bgr_color.h"
#include "common/button_caption.h"
#include "common/colours.h"
#include "common/text_input.h"
#include "lintor/pages/report.h"
#include "common/twips.h"

namespace lintor {

namespace {
constexpr int kFormWidth = 10230 / kTwipsPerPixel;
constexpr int kFormHeight = 7425 / kTwipsPerPixel;
constexpr int kNarrowMargin = 400 / kTwipsPerPixel;  // beside the disk frame when narrowed
constexpr int kMargin = 8;
// Three margins: left, between the frames and right. A form 700 pixels wide would give (700 - 24)
// / 2 = 338 for each frame.
constexpr int kFrameWidth = (kFormWidth - 3 * kMargin) / 2;
constexpr int kFrameHeight = 400;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 32;
constexpr int kButtonTop = kMargin + kFrameHeight + 12;
constexpr const char* kStoredTestMark = "used";

QString FrameStyle() {
    // arg() replaces both uses of %1 and of %2, so one pair of colours serves the two rules.
    return QString("QGroupBox { background: %1; color: %2; font-weight: bold; }"
                   "QListWidget, QComboBox, QLabel { background: %1; color: %2; }")
        .arg(BgrColor(kColourFrame).name(), BgrColor(kColourWhite).name());
}
}  // namespace

// Both sides go to upper case, so the mark is found anywhere in the entry: "Test 3 Used" counts.
bool HoldsStoredTest(const std::string& entry) {
    return ToUpperAscii(entry).find(ToUpperAscii(kStoredTestMark)) != std::string::npos;
}

FormHandHeldTests::FormHandHeldTests(QWidget* owner, const QString& resultsFolder, bool connected)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("FormHandHeldTests");
    setWindowTitle("Review Tests");
    setModal(true);
    setFixedSize(kFormWidth, kFormHeight);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, BgrColor(kColourForm));
    setPalette(grey);

    Frame1 = new QGroupBox("Hard Disk Stored Tests", this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(kMargin, kMargin, kFrameWidth, kFrameHeight);
    Frame1->setStyleSheet(FrameStyle());
    Drive1 = new QComboBox(Frame1);
    Drive1->setObjectName("Drive1");
    // On Unix-like systems this is the single root "/"; on Windows it is one entry per drive.
    for (const QFileInfo& root : QDir::drives()) Drive1->addItem(root.absoluteFilePath());
    DirPath = new QLabel(Frame1);
    Dir1 = new QListWidget(Frame1);
    Dir1->setObjectName("Dir1");
    File1 = new QListWidget(Frame1);
    File1->setObjectName("File1");
    const int inner = kFrameWidth - 2 * kMargin;
    Drive1->setGeometry(kMargin, 24, inner, 26);
    DirPath->setGeometry(kMargin, 54, inner, 20);
    Dir1->setGeometry(kMargin, 78, inner, 120);
    // Takes what is left of the frame below Dir1: 400 - 204 - 8 = 188 pixels.
    File1->setGeometry(kMargin, 204, inner, kFrameHeight - 204 - kMargin);

    Frame2 = new QGroupBox("Handheld Stored Tests", this);
    Frame2->setObjectName("Frame2");
    Frame2->setGeometry(2 * kMargin + kFrameWidth, kMargin, kFrameWidth, kFrameHeight);
    Frame2->setStyleSheet(FrameStyle());
    List1 = new QListWidget(Frame2);
    List1->setObjectName("List1");
    List1->setGeometry(kMargin, 24, inner, kFrameHeight - 24 - kMargin);

    const char* captions[kHandHeldButtonCount] = {"Load", "Cancel", "Load", "Clear"};
    // Alt letters: the two "Load"s apart, "Clear" apart from "Cancel".
    const char letters[kHandHeldButtonCount] = {'L', 'C', 'o', 'e'};
    // The handheld's buttons keep to the right end, clear of the centred Cancel.
    const int rightEnd = Frame2->x() + Frame2->width();
    // Same order as the button index constants. Cancel starts at 8 + 110 + 8 = 126; the handheld's
    // Load ends one margin before Clear begins.
    const int lefts[kHandHeldButtonCount] = {kMargin, kMargin + kButtonWidth + kMargin,
                                             rightEnd - 2 * kButtonWidth - kMargin, rightEnd - kButtonWidth};
    for (int i = 0; i < kHandHeldButtonCount; ++i) {
        Command2[i] = new QPushButton(WithMnemonic(captions[i], QLatin1Char(letters[i])), this);
        Command2[i]->setObjectName(QString("Command2_%1").arg(i));
        Command2[i]->setGeometry(lefts[i], kButtonTop, kButtonWidth, kButtonHeight);
        Command2[i]->setAutoDefault(false);
        connect(Command2[i], &QPushButton::clicked, this, [this, i] { Click(i); });
    }

    // Explicitly hidden children stay hidden when the dialog is shown, so the disconnected case
    // needs no more than the narrowing below.
    Frame2->hide();
    Command2[kLoadStoredButton]->hide();
    Command2[kClearStoredButton]->hide();
    if (connected) {
        Frame2->show();
        Command2[kLoadStoredButton]->show();
        Command2[kClearStoredButton]->show();
        // Uses the full form width, so Cancel is centred here alone; in the narrowed dialog it
        // stays beside the first Load.
        Command2[kCancelButton]->move(width() / 2 - kButtonWidth / 2, kButtonTop);
    } else {
        setFixedWidth(Frame1->width() + kNarrowMargin);
    }

    // Connected after the drives were added: the first addItem changes the current text and would
    // otherwise call SetFolder with the root.
    connect(Drive1, &QComboBox::currentTextChanged, this, [this](const QString& root) { SetFolder(root); });
    connect(Dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Dir1 holds bare names, so they are resolved against the folder now listed; a name of
        // ".." leads to the parent.
        SetFolder(QDir(folder_).absoluteFilePath(item->text()));
    });
    connect(File1, &QListWidget::itemDoubleClicked, this, [this] { LoadSelectedFile(); });
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { LoadSelectedEntry(); });
    // Comes last because it fills the widgets made above. If this folder cannot be listed, the
    // lists start empty and folder_ stays empty.
    SetFolder(resultsFolder);
}

void FormHandHeldTests::SetFolder(const QString& folder) {
    const QDir dir(folder);
    // A folder that cannot be listed (gone, no access) leaves the lists as they were.
    if (!dir.exists() || !dir.isReadable()) return;
    // absolutePath() resolves "..", so "/a/b/.." is kept and shown as "/a" and the path does not
    // grow while browsing upwards.
    folder_ = dir.absolutePath();
    DirPath->setText(folder_);
    Dir1->clear();
    // NoDot drops "." but keeps "..", which is the way up from a folder.
    Dir1->addItems(dir.entryList(QDir::Dirs | QDir::NoDot, QDir::Name));
    File1->clear();
    // Reports in any letter case of their extension.
    File1->addItems(dir.entryList({QString("*") + report::kReportExtension}, QDir::Files, QDir::Name));
    // The names begin with the date: the last one is the newest report.
    if (File1->count() > 0) File1->setCurrentRow(File1->count() - 1);
}

void FormHandHeldTests::ShowStoredTests(const std::array<std::string, kStoredTestLineCount>& entries) {
    // Clearing also drops the selection, so SelectedEntry returns "" until an entry is selected
    // again.
    List1->clear();
    for (const std::string& entry : entries) List1->addItem(QString::fromStdString(entry));
}

std::string FormHandHeldTests::SelectedEntry() const {
    const QListWidgetItem* item = List1->currentItem();
    // A list can have a current row that is not selected; such a row does not count as a choice.
    return item != nullptr && item->isSelected() ? item->text().toStdString() : std::string();
}

void FormHandHeldTests::Click(int index) {
    switch (index) {
        case kLoadFileButton: LoadSelectedFile(); return;
        case kCancelButton: reject(); return;
        case kLoadStoredButton: LoadSelectedEntry(); return;
        case kClearStoredButton:
            // Clear asks just for a selected entry; the test for a stored one applies to loading.
            if (const std::string entry = SelectedEntry(); !entry.empty() && clearEntry) clearEntry(entry);
            return;
        default: return;
    }
}

void FormHandHeldTests::LoadSelectedFile() {
    const QListWidgetItem* item = File1->currentItem();
    if (item == nullptr || !item->isSelected()) return;
    // The path is built before the dialog closes and the callback runs, so what the caller does to
    // the dialog or its lists cannot change it.
    const QString path = QDir(folder_).filePath(item->text());
    accept();
    // Calling an empty std::function throws, hence the check.
    if (loadFile) loadFile(path);
}

void FormHandHeldTests::LoadSelectedEntry() {
    const std::string entry = SelectedEntry();
    // Double clicks reach this on entries without a stored test too; they are ignored.
    if (entry.empty() || !HoldsStoredTest(entry)) return;
    // Unlike loading a file, this leaves the dialog open; closing it is up to the callback or the
    // user.
    if (uploadEntry) uploadEntry(entry);
}

}  // namespace lintor
