/*
 * Runs the dialog that lists saved test patterns and lets the user add, retitle, delete and apply
 * them. The constructor builds the widgets and loads the index; from then on the grid is the list
 * itself, with the ID and file name in hidden columns, and Entries() reads it back.
 * SelectedPattern counts from 1, with 0 for none, while the grid's own rows count from 0. Applying
 * a pattern changes the shared pages, the run state and the title label. Closing through accept or
 * reject ends in done(), which writes the index.
 */
#include "lintor/windows/form_auto.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/button_caption.h"
#include "common/bgr_color.h"
#include "common/colours.h"
#include "common/frmmsgbox.h"
#include "common/picture_file.h"
#include "common/text_input.h"
#include "platform/replace_file.h"
#include "common/twips.h"

namespace lintor {

namespace {

constexpr int kDesignWidthTwips = 11895;
constexpr int kDesignHeightTwips = 7530;
constexpr std::uint32_t kDialogFace = kColourForm;
constexpr int kRowHeight = 27;
constexpr int kProtectWidth = 30;
constexpr int kDateTimeWidth = 150;
constexpr int kIconSize = 24;
// The popup menu's centre lies this far right of the click.
constexpr int kMenuOffsetTwips = 1080;
constexpr const char* kTexturePicture = "/Images/texture.jpg";
constexpr const char* kMessageTitle = "Auto Test";

QIcon DrawIcon(bool locked) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (locked) {
        // A closed padlock.
        p.setPen(QPen(QColor(90, 90, 90), 3));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this is the upper half of the ellipse. The two lines below extend it down to the lock's
        // body.
        p.drawArc(QRectF(7, 3, 10, 12), 0, 180 * 16);
        p.drawLine(QPointF(7, 9), QPointF(7, 11));
        p.drawLine(QPointF(17, 9), QPointF(17, 11));
        p.setPen(QPen(QColor(120, 80, 0), 1));
        p.setBrush(QColor(230, 170, 20));
        p.drawRoundedRect(QRectF(4, 11, 16, 11), 2, 2);
        p.setBrush(QColor(60, 40, 0));
        p.drawEllipse(QPointF(12, 16), 1.6, 1.6);
    } else {
        // A pencil: the pattern's title can be changed.
        p.translate(12, 12);
        // The pencil is drawn lying along the x axis around the origin; the turn points its tip to
        // the upper right.
        p.rotate(-45);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(250, 200, 40));
        p.drawRect(QRectF(-7, -2.5, 12, 5));
        p.setBrush(QColor(240, 130, 140));
        p.drawRect(QRectF(-10, -2.5, 3, 5));
        p.setBrush(QColor(240, 220, 180));
        p.drawPolygon(QPolygonF({QPointF(5, -2.5), QPointF(10, 0), QPointF(5, 2.5)}));
    }
    return QIcon(pixmap);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

FormAuto::FormAuto(AutoTestContext context, QWidget* owner) : QDialog(owner), context_(std::move(context)) {
    setObjectName("FormAuto");
    setWindowTitle("Auto Test");
    resize(kDesignWidthTwips / kTwipsPerPixel, kDesignHeightTwips / kTwipsPerPixel);
    // A caller may supply its own question; the input box is only the default. It returns nullopt
    // on Cancel and a possibly empty text on OK.
    if (!context_.askWoid) {
        context_.askWoid = [this]() -> std::optional<QString> {
            bool ok = false;
            QString answer = QInputDialog::getText(this, kWoidTitle, kWoidPrompt, QLineEdit::Normal, {}, &ok);
            if (!ok) return std::nullopt;
            return answer;
        };
    }
    // Held as a callable so that the way the menu is shown can be replaced. The command number
    // must be read before the menu is deleted, because the chosen action belongs to the menu; a
    // dismissed menu gives 0.
    popupMenu = [this](const QPoint& globalPos) {
        QMenu* menu = BuildPatternMenu(this);
        // exec takes the left edge, so half the menu's width is taken off the wanted centre. A
        // menu 160 wide starts 80 left of that point.
        const int x = globalPos.x() + kMenuOffsetTwips / kTwipsPerPixel - menu->sizeHint().width() / 2;
        QAction* chosen = menu->exec(QPoint(x, globalPos.y()));
        const int command = chosen != nullptr ? chosen->data().toInt() : 0;
        delete menu;
        return command;
    };
    // Load fills the grid and sets the buttons' state, so the widgets must exist first.
    Build();
    Load();
}

QMenu* FormAuto::BuildPatternMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction("Rename Selected Test")->setData(kRenameCommand);
    menu->addAction("Delete Selected Test")->setData(kDeleteCommand);
    return menu;
}

void FormAuto::Build() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BgrColor(kDialogFace));
    const QPixmap texture = LoadPicture(Q(context_.programDir) + kTexturePicture);
    // The plain face colour set above remains when the texture cannot be loaded.
    if (!texture.isNull()) palette.setBrush(QPalette::Window, QBrush(texture));
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    vbalGrid1 = new QTableWidget(0, kPatternColumnCount, this);
    vbalGrid1->setObjectName("vbalGrid1");
    vbalGrid1->setHorizontalHeaderLabels({"", "Test Title", "Created", "ID", "FileName"});
    vbalGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    vbalGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    vbalGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);  // TxtEdit edits
    vbalGrid1->verticalHeader()->hide();
    vbalGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    vbalGrid1->setIconSize(QSize(kIconSize, kIconSize));
    // Hidden, but still part of the data: Entries() reads both columns when the index is written,
    // and a non-empty ID marks a row that cannot be retitled or deleted here.
    vbalGrid1->setColumnHidden(kIdColumn, true);
    vbalGrid1->setColumnHidden(kFileNameColumn, true);
    vbalGrid1->setColumnWidth(kProtectColumn, kProtectWidth);
    vbalGrid1->setColumnWidth(kDateTimeColumn, kDateTimeWidth);
    // The title takes what the other columns leave.
    vbalGrid1->horizontalHeader()->setSectionResizeMode(kTestNameColumn, QHeaderView::Stretch);
    // An item view receives its mouse events on the viewport, not on the table widget, so the
    // filter has to sit there.
    vbalGrid1->viewport()->installEventFilter(this);
    layout->addWidget(vbalGrid1, 1);
    ilsIcons = {DrawIcon(true), DrawIcon(false)};

    // As a child of the viewport the editor shares the coordinates of visualItemRect, which
    // BeginCellEdit uses to lay it over the cell.
    TxtEdit = new QLineEdit(vbalGrid1->viewport());
    TxtEdit->setObjectName("TxtEdit");
    TxtEdit->hide();
    TxtEdit->installEventFilter(this);
    // Copies the title into the grid at each keystroke, so hiding the editor loses nothing. The
    // visibility test keeps text set while the editor is hidden from being written to a row.
    connect(TxtEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const int row = vbalGrid1->currentRow();
        if (row >= 0 && TxtEdit->isVisible()) vbalGrid1->item(row, kTestNameColumn)->setText(text);
    });
    // Changing the row closes the editor, since the handler above writes to whichever row is
    // current. Row -1, meaning no current cell, leaves SelectedPattern as it was.
    connect(vbalGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (row != previousRow) TxtEdit->hide();
        if (row >= 0) SelectedPattern = row + 1;
    });
    connect(vbalGrid1->verticalScrollBar(), &QScrollBar::valueChanged, TxtEdit, &QWidget::hide);
    connect(vbalGrid1, &QTableWidget::cellDoubleClicked, this, [this] { ApplySelected(true); });

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption, char letter, const char* tip) {
        auto* b = new QPushButton(WithMnemonic(caption, QLatin1Char(letter)), this);
        b->setObjectName(name);
        if (tip != nullptr) b->setToolTip(tip);
        b->setAutoDefault(false);  // Enter belongs to the title editor
        buttons->addWidget(b);
        return b;
    };
    BtnEnh1 = button("BtnEnh1", "Exit Auto Test", 'E', "Exit Auto Test without application of a Test Pattern");
    BtnEnh2 = button("BtnEnh2", "Apply Selected Test", 'A', "Apply this Test Pattern and return to Test screen");
    Command4 = button("Command4", "Save Current Settings", 'S', "Create a New test pattern using the current test pages");
    command5 = button("command5", "Run Full Auto Test", 'R', nullptr);
    layout->addLayout(buttons);
    connect(BtnEnh1, &QPushButton::clicked, this, [this] {
        ShowTitleFrame(false);
        // Set before reject(), because done() runs inside that call and reads the flag.
        closedByButton_ = true;
        reject();
    });
    connect(BtnEnh2, &QPushButton::clicked, this, [this] { ApplySelected(false); });
    connect(Command4, &QPushButton::clicked, this, [this] { SaveCurrentSettings(); });
    connect(command5, &QPushButton::clicked, this, [this] { ApplySelected(true); });
}

QString FormAuto::PatternPath(const std::string& fileName) const {
    return Q(context_.programDir + "/" + patterns::kPatternFolder + "/" + fileName);
}

// An index that cannot be read is reported and remembered as not replaceable; done() then leaves
// the file alone, so a list that failed to load is not overwritten by the shorter one in the grid.
void FormAuto::Load() {
    const patterns::IndexRead read = patterns::ReadIndex(PatternPath(patterns::kIndexFileName).toStdString());
    indexReplaceable_ = read.replaceable;
    indexExisted_ = read.existed;
    if (!read.replaceable)
        ShowMessage(Q("The test pattern list cannot be read and is left as it is:\r\n" + read.why), kButtonSetOk,
                    kMessageTitle, this);
    for (const patterns::PatternEntry& e : read.entries) AddRow(e);
    SelectedPattern = read.entries.empty() ? 0 : 1;
    // Selecting the cell also fires currentCellChanged, which sets SelectedPattern to the same 1.
    if (!read.entries.empty()) vbalGrid1->setCurrentCell(0, kTestNameColumn);
    UpdateButtons();
}

// Appends at the end, so the new row's number, counted from 1, equals rowCount() afterwards.
// SaveCurrentSettings relies on this.
void FormAuto::AddRow(const patterns::PatternEntry& e) {
    const int row = vbalGrid1->rowCount();
    vbalGrid1->insertRow(row);
    auto* icon = new QTableWidgetItem;
    icon->setIcon(ilsIcons[patterns::Protected(e) ? kProtectedIcon : kEditableIcon]);
    vbalGrid1->setItem(row, kProtectColumn, icon);
    vbalGrid1->setItem(row, kTestNameColumn, new QTableWidgetItem(Q(e.testName)));
    vbalGrid1->setItem(row, kDateTimeColumn, new QTableWidgetItem(Q(e.dateTime)));
    vbalGrid1->setItem(row, kIdColumn, new QTableWidgetItem(Q(e.id)));
    vbalGrid1->setItem(row, kFileNameColumn, new QTableWidgetItem(Q(e.fileName)));
}

// Takes a row counted from 1, like SelectedPattern, and gives an empty text for a cell without an
// item.
QString FormAuto::Cell(int row, int column) const {
    const QTableWidgetItem* item = vbalGrid1->item(row - 1, column);
    return item != nullptr ? item->text() : QString();
}

// Rebuilds the list from the cells, so titles typed since loading are included. The values are
// given by position and must follow the order of PatternEntry's members.
std::vector<patterns::PatternEntry> FormAuto::Entries() const {
    std::vector<patterns::PatternEntry> entries;
    for (int row = 1; row <= vbalGrid1->rowCount(); ++row)
        entries.push_back({Cell(row, kTestNameColumn).toStdString(), Cell(row, kDateTimeColumn).toStdString(),
                           Cell(row, kIdColumn).toStdString(), Cell(row, kFileNameColumn).toStdString()});
    return entries;
}

void FormAuto::UpdateButtons() {
    const bool any = vbalGrid1->rowCount() > 0;
    BtnEnh2->setEnabled(any);
    command5->setEnabled(any);
}

// Adds the row, opens its title for typing and then writes the current pages to the pattern's
// file. The index itself is not written until the dialog closes.
void FormAuto::SaveCurrentSettings() {
    // Taken before the new row is added. The next number comes from the listed rows alone, so the
    // file left behind by a deleted row may be replaced by the new pattern's file.
    const std::vector<patterns::PatternEntry> listed = Entries();
    patterns::PatternEntry e;
    e.fileName = patterns::PatternFileName(patterns::NextPatternNumber(listed));
    e.testName = patterns::kNewPatternTitle;
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    e.dateTime = (locale.toString(now.date(), QLocale::ShortFormat) + " " +
                  locale.toString(now.time(), QLocale::ShortFormat))
                     .toStdString();
    // The ID is left empty, which is what allows BeginCellEdit to open the editor on this row.
    AddRow(e);
    const int row = vbalGrid1->rowCount();
    vbalGrid1->setCurrentCell(row - 1, kTestNameColumn);
    BeginCellEdit(row, kTestNameColumn);
    SelectedPattern = row;
    UpdateButtons();
    const QString path = PatternPath(e.fileName);
    if (std::error_code failed = platform::ReplaceFile(path.toStdString(), patterns::ComposePatternFile(*context_.pages)))
        ShowMessage("The new test pattern could not be saved as\r\n" + path + ":\r\n" + Q(failed.message()),
                    kButtonSetOk, kMessageTitle, this);
}

// The row counts from 1. A row outside the grid or one with an ID is passed over silently, so
// callers need not check first.
void FormAuto::BeginCellEdit(int row, int column) {
    if (row < 1 || row > vbalGrid1->rowCount() || !Cell(row, kIdColumn).isEmpty()) return;
    QTableWidgetItem* item = vbalGrid1->item(row - 1, column);
    // Comes before the editor gets its text: moving to another row hides an open editor, and the
    // textChanged handler would otherwise write this title into the row left behind.
    vbalGrid1->setCurrentCell(row - 1, column);
    TxtEdit->setText(item->text());
    TxtEdit->selectAll();
    TxtEdit->setFont(item->font());
    const QBrush back = item->background();
    QPalette palette = TxtEdit->palette();
    // A cell without a background of its own has no brush, and its colour would not be the one on
    // screen; the grid's base colour stands in.
    palette.setColor(QPalette::Base, back.style() != Qt::NoBrush ? back.color()
                                                                  : vbalGrid1->palette().color(QPalette::Base));
    TxtEdit->setPalette(palette);
    TxtEdit->setGeometry(vbalGrid1->visualItemRect(item));
    TxtEdit->show();
    TxtEdit->raise();
    TxtEdit->setFocus();
}

// Focus goes to the grid before the editor is hidden; hiding a focused widget makes Qt pass the
// focus to the next one in the tab order, which may be a button.
void FormAuto::EndCellEdit() {
    const int row = vbalGrid1->currentRow();
    if (row >= 0) vbalGrid1->item(row, kTestNameColumn)->setText(TxtEdit->text());
    vbalGrid1->setFocus();
    TxtEdit->hide();
}

bool FormAuto::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TxtEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            EndCellEdit();  // Escape keeps the typed text, as Enter does
            // Consumes the key, so it does not travel on to the dialog's own key handling.
            return true;
        }
    }
    if (watched == TxtEdit && event->type() == QEvent::FocusOut) {
        // The text is in the grid already; another window taking the focus
        // leaves the editor open.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) TxtEdit->hide();
    }
    // The release is only observed here; it still goes on to the grid through the base class call.
    if (watched == vbalGrid1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) GridRightButtonUp(mouse->globalPosition().toPoint());
    }
    return QDialog::eventFilter(watched, event);
}

// The menu acts on SelectedPattern, not on the row under the pointer. It does not open for a row
// with an ID or an empty title.
void FormAuto::GridRightButtonUp(const QPoint& globalPos) {
    const int row = SelectedPattern;
    if (row < 1 || row > vbalGrid1->rowCount() || !Cell(row, kIdColumn).isEmpty() ||
        Cell(row, kTestNameColumn).isEmpty())
        return;
    switch (popupMenu(globalPos)) {
        case kRenameCommand:
            BeginCellEdit(SelectedPattern, kTestNameColumn);
            break;
        case kDeleteCommand:
            // The pattern's file stays; its number becomes free again.
            TxtEdit->hide();
            vbalGrid1->removeRow(row - 1);
            // Set after removeRow, because removing the current row can fire currentCellChanged
            // and change the value. It is also set directly, since setCurrentCell fires nothing
            // when the first row is already current. Deleting the last remaining row gives 0.
            SelectedPattern = vbalGrid1->rowCount() > 0 ? 1 : 0;
            if (SelectedPattern > 0) vbalGrid1->setCurrentCell(0, kTestNameColumn);
            UpdateButtons();
            break;
        default:
            break;
    }
}

void FormAuto::ShowTitleFrame(bool visible) {
    context_.run->statusFrameVisible[kTitleFrame] = visible;
    if (context_.changed) context_.changed();
}

// Closes the dialog with accept() even when the pattern could not be applied whole;
// ApplyTestPattern has reported that by then.
void FormAuto::ApplySelected(bool run) {
    if (SelectedPattern < 1 || SelectedPattern > vbalGrid1->rowCount()) return;
    context_.titleLabel->setText(Cell(SelectedPattern, kTestNameColumn));
    // Must come before ApplyTestPattern, which clears the flag again when the pattern is not
    // applied whole.
    if (run) context_.run->AutoTest = true;
    ApplyTestPattern();
    // Tells done() to leave the title frame as ApplyTestPattern set it; without this the frame
    // would be hidden.
    closedByButton_ = true;
    accept();
}

void FormAuto::ApplyTestPattern() {
    const int row = SelectedPattern;
    if (row < 1 || row > vbalGrid1->rowCount()) return;
    const patterns::PatternEntry entry = Entries()[static_cast<std::size_t>(row - 1)];
    if (patterns::AsksWoid(entry)) {
        const std::optional<QString> answer = context_.askWoid();
        // Cancel and a blank answer are treated alike: the title stays the pattern's own, as
        // ApplySelected set it, and the pattern is still applied.
        const QString woid = answer ? answer->trimmed() : QString();
        if (!woid.isEmpty()) context_.titleLabel->setText("** Works Manager WOID = " + woid + " **");
    }
    patterns::ApplyOutcome outcome;
    std::string why;
    std::optional<std::string> bytes;
    // The name comes from the index file, so it is checked before it becomes part of a path. A
    // refused name leaves bytes empty and goes the same way as a file that cannot be read.
    if (!patterns::SafePatternFileName(entry.fileName))
        why = "the file name \"" + entry.fileName + "\" is not one of the pattern folder";
    else
        bytes = ReadFileBytes(PatternPath(entry.fileName).toStdString(), &why);
    if (bytes) {
        // The lambda writes to outcome by reference and outcome is read just below, so
        // whileChoicesChange has to call it before returning.
        auto apply = [&] { outcome = patterns::ApplyPatternFile(*bytes, *context_.pages); };
        if (context_.whileChoicesChange)
            context_.whileChoicesChange(apply);
        else
            apply();
        why = outcome.stoppedAt;
    }
    ShowTitleFrame(outcome.whole);
    if (outcome.whole) return;
    // Mixed choices: no automatic test runs on them.
    context_.run->AutoTest = false;
    ShowMessage(Q("The test pattern \"" + entry.testName + "\" could not be applied whole: " + why +
                  ".\r\nThe choices before that point were applied; no test is started."),
                kButtonSetOk, kMessageTitle, this);
}

// Accept and reject both pass through here, so new, retitled and deleted rows are saved even when
// the user leaves without applying a pattern.
void FormAuto::done(int result) {
    if (!closedByButton_) ShowTitleFrame(false);  // the close box
    TxtEdit->hide();
    // Without an index at load and without patterns now there is nothing to keep.
    if (indexReplaceable_ && (indexExisted_ || vbalGrid1->rowCount() > 0)) {
        const QString path = PatternPath(patterns::kIndexFileName);
        if (std::error_code failed = patterns::WriteIndex(path.toStdString(), Entries()))
            ShowMessage("The test pattern list could not be saved as\r\n" + path + ":\r\n" + Q(failed.message()) +
                            "\r\nThe list as it was before is kept.",
                        kButtonSetOk, kMessageTitle, this);
    }
    QDialog::done(result);
}

void FormAuto::closeEvent(QCloseEvent* event) {
    // The flag stays true after a button has closed the dialog, so it is reset here for the close
    // box. The base class then calls reject(), and done() hides the title frame.
    closedByButton_ = false;
    QDialog::closeEvent(event);
}

void FormAuto::keyPressEvent(QKeyEvent* event) {
    // The dialog has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

}  // namespace lintor
