/*
 * Builds and runs the start page: number entries, result rows, the connection drawing with its
 * choices, and tabs for the wiring pictures. User actions write into the model in c_, and
 * ShowModel brings the widgets back into line with it. Result labels are indexed by cell and
 * caption labels by row; the two are separate numberings. Hovering sets or clears the help
 * pointer, and clicks on frames and cells consult it before help opens. Timer1 blinks the banner
 * and Timer2 the caption of the running call step, each with its own record of the present colour.
 */
#include "lintor/windows/line_page.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "common/bgr_color.h"
#include "common/gui_time.h"
#include "lintor/windows/help_cursor.h"
#include "common/text_input.h"
#include "lintor/windows/cell_look.h"
#include "lintor/windows/connection_diagram.h"
#include "lintor/windows/opaque_entry.h"
#include "lintor/pages/report.h"
#include "lintor/pages/value_indication.h"
#include "common/twips.h"

namespace lintor {

using namespace line_page;

namespace {
// Rows below this belong to Frame2, the rest to Frame4. It also turns a call step into a row:
// CurrentTest 0 is row 6.
constexpr int kCallRowBase = 6;
constexpr int kCellFontPoints = 12;
constexpr int kBannerFontPoints = 24;
// Where the drawing "connection_points.svg" puts each connection point and
// termination box: 0 on the U line, 10 at the NT, 1 to 9 on the sockets of
// the S bus's three stretches (near the NT, mid bus, far end).
constexpr std::array<QPointF, report::kConnectionPointCount> kPointOnDiagram{{
    {112, 166}, {256, 60}, {304, 60}, {352, 60}, {256, 150}, {304, 150}, {352, 150},
    {256, 240}, {304, 240}, {352, 240}, {178, 196}}};
// Each box lies 24 units below the points of its stretch: 84 under 60, 174 under 150, 264 under
// 240.
constexpr std::array<QPointF, report::kTerminationCount> kTerminationOnDiagram{{{340, 84}, {340, 174}, {340, 264}}};
// The order is that of the frame index used by eventFilter and FrameMouse.
constexpr std::array<const char*, kFrameCount> kFrameCaptions{"Enter Customer's Channel Numbers",
                                                             "Network Connection", "Channel Connection"};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Labels and cells of the result rows: 12-point bold.
QFont CellFont() {
    QFont font;
    font.setPointSize(kCellFontPoints);
    font.setBold(true);
    return font;
}

// Null marks a cell that shows a text or a value, not a glyph; callers rely on this to tell the
// two kinds apart. The result points into the model, so it must not outlive it.
const report::ResultCell* GlyphOf(const report::LinePage& m, int cell) {
    switch (cell) {
        case kCellLayer1: return &m.layer1;
        case kCellLayer2: return &m.layer2;
        case kCellB1B2: return &m.b1b2;
        case kCellB2B1: return &m.b2b1;
        default: return nullptr;
    }
}

QGroupBox* Frame(const char* caption, QWidget* parent) {
    auto* box = new QGroupBox(caption, parent);
    box->setStyleSheet(QString("QGroupBox { background: %1; color: white; font-weight: bold; }")
                           .arg(BgrColor(kColourFrame).name()));
    // Lets the event filter see moves with no button held, which the caption help needs.
    box->setMouseTracking(true);
    return box;
}

}  // namespace

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
    // Emitted before the base class handles the event, so a connected slot must not delete the
    // label directly.
    if (e->button() == Qt::LeftButton) emit clicked();
    QLabel::mouseReleaseEvent(e);
}

void ClickLabel::mouseMoveEvent(QMouseEvent* e) {
    // Comes with no button held only if mouse tracking is switched on for the label.
    emit moved(e->pos());
    QLabel::mouseMoveEvent(e);
}

// The widgets come first, then the numbers and a default point go into the model, and ShowModel at
// the end displays them. ShowModel uses entries, options and cells without null checks, so it
// cannot move ahead of the tabs.
FormStartUp::FormStartUp(LinePageContext context, QWidget* parent) : QWidget(parent), c_(std::move(context)) {
    setObjectName("FormStartUp");
    setWindowTitle("StartUp Information");
    // A plain QWidget paints a style sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#FormStartUp { background: %1; }").arg(BgrColor(kColourForm).name()));
    auto* column = new QVBoxLayout(this);
    auto* title = new ClickLabel(" StartUp Information", this);
    title->setObjectName("Label1_title");
    title->setStyleSheet(QString("background: %1; color: white; font-weight: bold;").arg(BgrColor(kColourFrame).name()));
    // The picture is chosen at the click, so it follows the hardware type held by then.
    connect(title, &ClickLabel::clicked, this, [this] { ShowConnectionPicture(CloseUpFor(PictureLabel::PcLead, c_.hwType.toStdString())); });
    column->addWidget(title);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    // Each tab joins the tab widget empty and is filled there: a filled tab
    // placed later would re-style every frame and widget in it again.
    BuildConnectionTab(AddEmptyTab(" Connection Point"));
    BuildWiringTab(AddEmptyTab(" S-Bus Connection"), 0);
    BuildWiringTab(AddEmptyTab(" U-Bus Connection"), 1);
    // Connected after the tabs are in place, because adding the first tab already emits
    // currentChanged and the slot would run on a half-built page.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this] {
        LoadWiringPictures();
        BackFromCloseUp(0);
        BackFromCloseUp(1);
    });
    column->addWidget(SSTab1);
    // Kept as a replaceable function, so the menu can be exchanged for another source of commands.
    // Dismissing the menu makes exec return null, which gives 0, no command.
    historyMenu = [](const QPoint& at) {
        QMenu menu;
        QAction* remove = menu.addAction("Delete Selected Numbers");
        return menu.exec(at) == remove ? kDeleteNumbersCommand : 0;
    };

    Picture3[0]->show();
    Picture3[1]->hide();
    Picture3[2]->hide();
    Picture3[3]->hide();

    // Timer1 gets its interval here; Timer2 takes its own from each tick in Timer2Tick. Neither is
    // started yet.
    Timer1.setInterval(GuiTime::Ms(kBlinkMs));
    connect(&Timer1, &QTimer::timeout, this, &FormStartUp::Timer1Tick);
    connect(&Timer2, &QTimer::timeout, this, &FormStartUp::Timer2Tick);
    LoadNumbers();
    // A point already in the model is kept; point 1 is just the default.
    if (!c_.model.connectionPoint) c_.model.connectionPoint = 1;
    ShowModel();
}

// Stops the ticks while the labels they paint still exist; the child widgets go later, in the base
// class destructor.
FormStartUp::~FormStartUp() {
    Timer1.stop();
    Timer2.stop();
}

QWidget* FormStartUp::AddEmptyTab(const char* caption) {
    auto* tab = new QWidget(SSTab1);
    SSTab1->addTab(tab, caption);
    return tab;
}

// Puts the three frames in column 0, the drawing beside them in column 1 and the banner below
// both. The pointers filled here are used throughout the class without null checks.
void FormStartUp::BuildConnectionTab(QWidget* tab) {
    auto* grid = new QGridLayout(tab);

    Frame1 = Frame(kFrameCaptions[0], tab);
    Frame1->setObjectName("Frame1");
    auto* numbers = new QGridLayout(Frame1);
    B1_Number_Entry = new OpaqueEntry(kColourFrame, Frame1);
    B1_Number_Entry->setObjectName("B1_Number_Entry");
    B2_Number_Entry = new OpaqueEntry(kColourFrame, Frame1);
    B2_Number_Entry->setObjectName("B2_Number_Entry");
    prevnum = new QPushButton("...", Frame1);
    prevnum->setObjectName("prevnum");
    prevnum->setToolTip("Previously Used Number List");
    Copy = new QPushButton("Copy", Frame1);
    Copy->setObjectName("Copy");
    Copy->setToolTip("Copy B1 number to B2 Number");
    auto* b1 = new QLabel("B1", Frame1);
    auto* b2 = new QLabel("B2", Frame1);
    for (QLabel* l : {b1, b2}) l->setStyleSheet("color: white; font-weight: bold;");
    numbers->addWidget(b1, 0, 0);
    numbers->addWidget(B1_Number_Entry, 0, 1);
    numbers->addWidget(prevnum, 0, 2);
    numbers->addWidget(b2, 1, 0);
    numbers->addWidget(B2_Number_Entry, 1, 1);
    numbers->addWidget(Copy, 1, 2);
    // The filter selects the whole number when an entry gets the focus.
    for (QLineEdit* entry : {B1_Number_Entry, B2_Number_Entry}) entry->installEventFilter(this);
    // textEdited reports the user's changes but not setText, so texts set by ShowModel or by the
    // filtering do not come back through this handler.
    connect(B1_Number_Entry, &QLineEdit::textEdited, this, [this] { OnEntryEdited(B1_Number_Entry, c_.model.b1Number); });
    connect(B2_Number_Entry, &QLineEdit::textEdited, this, [this] { OnEntryEdited(B2_Number_Entry, c_.model.b2Number); });
    connect(B1_Number_Entry, &QLineEdit::returnPressed, this, [this] { B2_Number_Entry->setFocus(); });
    connect(B2_Number_Entry, &QLineEdit::returnPressed, this, [this] {
        if (focusNextButton) focusNextButton();
    });
    connect(Copy, &QPushButton::clicked, this, [this] {
        // The copy is taken from the model, which OnEntryEdited keeps filtered. The model field is
        // set here explicitly, because setText on the entry emits no textEdited.
        c_.model.b2Number = c_.model.b1Number;
        B2_Number_Entry->setText(Q(c_.model.b2Number));
        if (focusNextButton) focusNextButton();
    });
    connect(prevnum, &QPushButton::clicked, this, &FormStartUp::OpenHistory);
    grid->addWidget(Frame1, 0, 0);

    Frame2 = Frame(kFrameCaptions[1], tab);
    Frame2->setObjectName("Frame2");
    Frame4 = Frame(kFrameCaptions[2], tab);
    Frame4->setObjectName("Frame4");
    auto* network = new QGridLayout(Frame2);
    auto* calls = new QGridLayout(Frame4);
    for (std::size_t k = 0; k < kCells.size(); ++k) {
        const int cell = kCells[k];
        const int row = kRowOfCell[k];
        QGroupBox* owner = row < kCallRowBase ? Frame2 : Frame4;
        auto* label = new ClickLabel(kRowCaptions[row], owner);
        label->setObjectName(QString("Labellintor_%1").arg(row));
        label->setFont(CellFont());
        SetCellColours(label, kColourLabel, kColourBlack);
        label->setMouseTracking(true);
        auto* value = new ClickLabel(owner);
        value->setFont(CellFont());
        value->setObjectName(QString("Lintorresult_%1").arg(cell));
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(120);
        value->setMouseTracking(true);
        // The caption is filed by row, the result by cell; mixing up the two indexes would address
        // another line's label.
        Labellintor[row] = label;
        Lintorresult[cell] = value;
        QGridLayout* layout = row < kCallRowBase ? network : calls;
        const int line = row < kCallRowBase ? row : row - kCallRowBase;
        layout->addWidget(label, line, 0);
        layout->addWidget(value, line, 1);
        connect(label, &ClickLabel::moved, this, [label, row] {
            label->setToolTip(QString(kRowCaptions[row]) + report::kHelpSuffix);
            label->setCursor(HelpCursor());
        });
        // openHelp is tested at the click because the owner may set it after construction.
        connect(label, &ClickLabel::clicked, this, [this, row] {
            if (openHelp) openHelp(RowClick(row));
        });
        connect(value, &ClickLabel::moved, this, [this, cell] { CellMouseMove(cell); });
        // Passes the cell number alone; CellClick reads the result from the model, so it judges
        // the state at the time of the click.
        connect(value, &ClickLabel::clicked, this, [this, cell] { CellClick(cell); });
    }
    grid->addWidget(Frame2, 1, 0);
    grid->addWidget(Frame4, 2, 0);
    for (QGroupBox* f : {Frame1, Frame2, Frame4}) f->installEventFilter(this);

    Frame3 = new QWidget(tab);
    Frame3->setObjectName("Frame3");
    Frame3->setStyleSheet(QString("background: %1;").arg(BgrColor(kColourFrame).name()));
    auto* banner = new QVBoxLayout(Frame3);
    Label2 = new QLabel("Establishing Communications with Lintor", Frame3);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignCenter);
    QFont large = Label2->font();
    large.setPointSize(kBannerFontPoints);
    large.setBold(true);
    Label2->setFont(large);
    SetTextColour(Label2, kColourWhite);
    Label5 = new QLabel("Checking serial connection between Lintor and PC.", Frame3);
    Label5->setObjectName("Label5");
    Label5->setAlignment(Qt::AlignCenter);
    SetTextColour(Label5, kColourWhite);
    banner->addWidget(Label2);
    banner->addWidget(Label5);
    // The banner keeps its place in the grid but stays out of sight until it is shown explicitly.
    Frame3->hide();
    grid->addWidget(Frame3, 3, 0, 1, 2);

    auto* diagram = new ConnectionDiagram(c_.imagesDir + "/" + kConnectionDiagramFile, tab);
    Picture1 = diagram;
    Picture1->setObjectName("Picture1");
    for (int n = 0; n < report::kConnectionPointCount; ++n) {
        Option1[n] = new QRadioButton(QString::number(n), Picture1);
        Option1[n]->setObjectName(QString("Option1_%1").arg(n));
        diagram->Place(Option1[n], kPointOnDiagram[n]);
        // Options and boxes start hidden; ShowLayout or OnOption decides which of them appear.
        Option1[n]->hide();
        // clicked answers the user alone. ShowModel checks an option with setChecked, which does
        // not emit it, so showing the model does not switch the wiring pictures. The options share
        // the parent Picture1, which makes them exclude one another.
        connect(Option1[n], &QRadioButton::clicked, this, [this, n] { OnOption(n); });
    }
    for (int i = 0; i < report::kTerminationCount; ++i) {
        Check1[i] = new QCheckBox("   BusTerminated ?", Picture1);
        Check1[i]->setObjectName(QString("Check1_%1").arg(i));
        Check1[i]->setLayoutDirection(Qt::RightToLeft);
        diagram->Place(Check1[i], kTerminationOnDiagram[i]);
        Check1[i]->hide();
        connect(Check1[i], &QCheckBox::clicked, this, [this, i] { OnCheck(i); });
    }
    // Spans the three rows of the frames, so the drawing gets their whole height.
    grid->addWidget(Picture1, 0, 1, 3, 1);
}

// Overwrites both numbers in the model with entry 1 of their histories. The entries on screen
// change with the next ShowModel.
void FormStartUp::LoadNumbers() {
    c_.model.b1Number = c_.history.B1History[1];
    c_.model.b2Number = c_.history.B2History[1];
}

void FormStartUp::ShowModel() {
    // setText would move the cursor to the end, so an unchanged entry is left alone.
    if (B1_Number_Entry->text() != Q(c_.model.b1Number)) B1_Number_Entry->setText(Q(c_.model.b1Number));
    if (B2_Number_Entry->text() != Q(c_.model.b2Number)) B2_Number_Entry->setText(Q(c_.model.b2Number));
    // A missing or out-of-range point leaves the present choice as it is, and the test keeps the
    // index inside Option1.
    if (c_.model.connectionPoint && *c_.model.connectionPoint >= 0 &&
        *c_.model.connectionPoint < report::kConnectionPointCount)
        Option1[*c_.model.connectionPoint]->setChecked(true);
    // While the guard is up OnCheck returns at once, so showing the stored values cannot alter
    // them.
    checkGuard_ = true;
    for (int i = 0; i < report::kTerminationCount; ++i) Check1[i]->setChecked(c_.model.termination[i] != 0);
    checkGuard_ = false;
    for (int cell : kCells) ShowCell(cell);
    if (c_.model.layer2Protocol != lastProtocol_) {
        // Remembered before the callback runs, so a callback that calls ShowModel again finds no
        // difference and does not call itself without end.
        lastProtocol_ = c_.model.layer2Protocol;
        if (protocolChanged) protocolChanged();
    }
}

// Records what is hidden by its own setting, for ShowLayout to restore. isHidden is needed here:
// isVisible would also be false for widgets that are merely on a tab not in front, and restoring
// that would hide them for good.
line_page::LineLayout FormStartUp::CurrentLayout() const {
    line_page::LineLayout layout;
    layout.levelShown = !Lintorresult[kCellLevel]->isHidden();
    for (int n = 0; n < report::kConnectionPointCount; ++n) layout.points[n] = !Option1[n]->isHidden();
    for (int i = 0; i < report::kTerminationCount; ++i) layout.boxes[i] = !Check1[i]->isHidden();
    for (int i = 0; i < line_page::kWiringPictureCount; ++i) layout.pictures[i] = !Picture3[i]->isHidden();
    return layout;
}

// The counterpart of CurrentLayout. The level caption is not recorded by itself; it follows the
// flag of its value.
void FormStartUp::ShowLayout(const line_page::LineLayout& layout) {
    Lintorresult[kCellLevel]->setVisible(layout.levelShown);
    Labellintor[line_page::kRowOfCell[kCellLevel]]->setVisible(layout.levelShown);
    for (int n = 0; n < report::kConnectionPointCount; ++n) Option1[n]->setVisible(layout.points[n]);
    for (int i = 0; i < report::kTerminationCount; ++i) Check1[i]->setVisible(layout.boxes[i]);
    for (int i = 0; i < line_page::kWiringPictureCount; ++i) Picture3[i]->setVisible(layout.pictures[i]);
}

// Paints one cell from the model. For glyph cells tip and pointer are left to CellMouseMove, while
// value cells get theirs here.
void FormStartUp::ShowCell(int cell) {
    ClickLabel* label = Lintorresult[cell];
    const report::LinePage& m = c_.model;
    auto text = [label](const std::string& caption) {
        if (label->text() != Q(caption)) label->setText(Q(caption));
    };
    auto value = [&](const report::ValueCell& v) {
        text(v.caption);
        label->setToolTip(Q(v.toolTip));
        const report::Indication shows = report::IndicationOf(v);
        // Good and out-of-range values have their own text colours; whatever else IndicationOf
        // returns is black.
        const std::uint32_t colour = shows == report::Indication::Good         ? kColourGoodText
                                     : shows == report::Indication::OutOfRange ? kColourOutOfRangeText
                                                                               : kColourBlack;
        SetCellColours(label, kColourUntestedCell, colour);
        // The pointer is more than decoration: CellClick passes it on to decide whether a click on
        // this cell gives help.
        if (shows == report::Indication::OutOfRange)
            label->setCursor(HelpCursor());
        else
            label->unsetCursor();
    };
    // For cells without a verdict, so the colours are reset to neutral and the pointer is not
    // touched.
    auto plain = [&](const std::string& caption) {
        text(caption);
        SetCellColours(label, kColourUntestedCell, kColourBlack);
    };
    switch (cell) {
        case kCellBusType: plain(m.busType); break;
        case kCellLayer1: ShowGlyphCell(label, m.layer1); break;
        case kCellLayer2: ShowGlyphCell(label, m.layer2); break;
        case kCellB1B2: ShowGlyphCell(label, m.b1b2); break;
        case kCellB2B1: ShowGlyphCell(label, m.b2b1); break;
        case kCellLevel: value(m.level); break;
        case kCellVoltage: value(m.volts); break;
        case kCellProtocol:
            plain(m.layer2Protocol);
            label->setToolTip(Q(m.layer2ProtocolTip));
            break;
        default: break;
    }
}

// Renews tip and pointer of a glyph cell at each move, so a cell that failed before and has since
// passed loses its help as soon as the mouse moves over it.
void FormStartUp::CellMouseMove(int cell) {
    const report::ResultCell* r = GlyphOf(c_.model, cell);
    if (r == nullptr) return;  // value cells keep what the handler gave them
    ClickLabel* label = Lintorresult[cell];
    if (r->state == report::CellState::Fail) {
        label->setToolTip(Q(r->tag));
        label->setCursor(HelpCursor());
    } else {
        label->setToolTip("");
        label->unsetCursor();
    }
}

void FormStartUp::CellClick(int cell) {
    const report::ResultCell* r = GlyphOf(c_.model, cell);
    const bool crossed = r != nullptr && r->state == report::CellState::Fail;
    // The qualified name is needed, because inside the class CellClick means this method. Cells
    // without a glyph pass an empty tag and rely on the last argument, the pointer set by
    // ShowCell.
    const Help help = line_page::CellClick(cell, crossed, r ? r->tag : "", ShowsHelpCursor(Lintorresult[cell]));
    if (help.kind != Help::None && openHelp) openHelp(help);
}

// Serves both moves and clicks on a frame. A move decides from the height whether help is offered;
// a click trusts the pointer that the last move left and ignores its own position.
void FormStartUp::FrameMouse(int frame, QGroupBox* box, const QPoint& at, bool click) {
    const bool onCaption = at.y() * kTwipsPerPixel < kCaptionStripTwips;
    if (click) {
        if (ShowsHelpCursor(box) && openHelp) openHelp({Help::Reference, kFrameHelp[frame]});
        return;
    }
    if (onCaption) {
        // The tips are offset by one: frame 0 reads frameTips[1].
        box->setToolTip(Q(c_.frameTips[frame + 1]) + report::kHelpSuffix);
        box->setCursor(HelpCursor());
    } else {
        box->setToolTip("");
        box->unsetCursor();
    }
}

void FormStartUp::OnEntryEdited(QLineEdit* entry, std::string& field) {
    // Typed or pasted, an entry keeps only what a number may hold.
    const std::string typed = entry->text().toStdString();
    const std::string kept = FilterNumber(typed);
    if (kept != typed) {
        // Moves the cursor back by the number of characters dropped. If 'a' is dropped from "12a3"
        // with the cursor at 3, the text becomes "123" and the cursor 3 - 1 = 2, where typing goes
        // on. The lower bound below keeps it from turning negative.
        const int cursor = entry->cursorPosition() - static_cast<int>(typed.size() - kept.size());
        entry->setText(Q(kept));
        entry->setCursorPosition(std::max(0, cursor));
    }
    // Stored in either case, so the model holds the filtered number even when the text needed no
    // correction.
    field = kept;
}

// Takes over the user's choice of a point and shows the wiring picture that goes with it: 1 for a
// U interface point, 0 for the others. A U point returns before the termination boxes are touched;
// the other points show at most the one box of their stretch.
void FormStartUp::OnOption(int n) {
    c_.model.connectionPoint = n;
    if (IsUInterfacePoint(n)) {
        c_.uInterface = true;
        Picture3[1]->show();
        Picture3[0]->hide();
        Picture3[2]->hide();
        return;
    }
    c_.uInterface = false;
    Picture3[0]->show();
    Picture3[1]->hide();
    Picture3[2]->hide();
    for (int i = 0; i < report::kTerminationCount; ++i) Check1[i]->setVisible(i == TerminationBoxOf(n));
}

// The three boxes act as one: a click on any of them sets them all, hidden ones too, and writes
// the same 1 or 0 to the three model fields. Whichever box a later choice of point brings up
// therefore shows the same state.
void FormStartUp::OnCheck(int i) {
    if (checkGuard_) return;
    checkGuard_ = true;
    const bool on = Check1[i]->isChecked();
    for (int k = 0; k < report::kTerminationCount; ++k) {
        Check1[k]->setChecked(on);
        c_.model.termination[k] = on ? 1 : 0;
    }
    checkGuard_ = false;
}

// Handles three kinds of watched object in turn: the number entries, the viewport of the history
// list and the frames. Only a release on the history list is consumed; the other events go on to
// their widget.
bool FormStartUp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == B1_Number_Entry || watched == B2_Number_Entry) {
        // The selection is put off to the event loop, since a mouse press that gives the focus
        // still sets the cursor afterwards and would undo it.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, static_cast<QLineEdit*>(watched), &QLineEdit::selectAll);
        return false;
    }
    // The list pointer may still be null, so this is tested before its viewport is asked for.
    if (vbalGrid2 != nullptr && watched == vbalGrid2->viewport() && vbalGrid2->isVisible()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->pos();
            // The position is relative to the viewport and may lie outside it, for instance while
            // it holds the mouse. Leaving the list closes it without a choice.
            if (!vbalGrid2->viewport()->rect().contains(at)) {
                vbalGrid2->viewport()->releaseMouse();
                vbalGrid2->hide();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // True keeps the release from the list itself, which has no more to do after
            // HistoryMouseUp.
            HistoryMouseUp(mouse->button(), mouse->pos());
            return true;
        }
        return false;
    }
    // The position in this array is the frame index for tips and help references, so the order
    // must match kFrameCaptions and kFrameHelp.
    const std::array<QGroupBox*, kFrameCount> frames{Frame1, Frame2, Frame4};
    for (int f = 0; f < kFrameCount; ++f) {
        if (watched != frames[f]) continue;
        if (event->type() == QEvent::MouseMove)
            FrameMouse(f, frames[f], static_cast<QMouseEvent*>(event)->pos(), false);
        else if (event->type() == QEvent::MouseButtonRelease)
            FrameMouse(f, frames[f], static_cast<QMouseEvent*>(event)->pos(), true);
    }
    return false;
}

// Switches the widgets that change the model by hand. Hidden options and boxes are switched too,
// so they have the right state when they appear.
void FormStartUp::SetInputsEnabled(bool enabled) {
    // The list type is spelled out because entries and buttons are different pointer types, from
    // which none could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{B1_Number_Entry, B2_Number_Entry, prevnum, Copy}) w->setEnabled(enabled);
    for (QRadioButton* o : Option1) o->setEnabled(enabled);
    for (QCheckBox* c : Check1) c->setEnabled(enabled);
}

void FormStartUp::Timer1Tick() {
    label2White_ = !label2White_;
    // The second colour is that of the banner's background, so the text seems to vanish at every
    // other tick.
    SetTextColour(Label2, label2White_ ? kColourWhite : kColourFrame);
}

// Leaves Timer1 alone. If it still runs, the flag set here makes the next tick go to the frame
// colour, so the blink stays regular.
void FormStartUp::BannerWhite() {
    label2White_ = true;
    SetTextColour(Label2, kColourWhite);
}

// CurrentTest must still name the step that blinked, because its caption is the one turned black.
// Timer and flag are cleared even when the index fits no row.
void FormStartUp::EndCallBlink() {
    Timer2.stop();
    TestActive = false;
    const int row = CurrentTest + kCallRowBase;
    // The lower bound matters as well: CurrentTest -1 would give row 5, a valid index but a
    // caption of the network frame.
    if (row < kCallRowBase || row >= kRowCount) return;
    Labellintor[row]->setProperty("blinkWhite", false);
    SetTextColour(Labellintor[row], kColourBlack);
}

void FormStartUp::Timer2Tick() {
    // An abort freezes the colour but not the timer, so the blink goes on if the flag is cleared.
    if (abortAll != nullptr && *abortAll) return;
    // Set at each tick, so whatever interval the timer was started with applies to the first tick
    // alone.
    Timer2.setInterval(GuiTime::Ms(kBlinkMs));
    const int row = CurrentTest + kCallRowBase;
    if (row < kCallRowBase || row >= kRowCount) return;
    ClickLabel* label = Labellintor[row];
    // The colour is remembered as a property on the label itself, so a change of CurrentTest needs
    // no shared flag to be reset.
    const bool white = label->property("blinkWhite").toBool();
    if (white) {
        label->setProperty("blinkWhite", false);
        SetTextColour(label, kColourBlack);
    } else if (TestActive) {
        label->setProperty("blinkWhite", true);
        SetTextColour(label, kColourWhite);
    } else {
        // Stops just from black. When TestActive drops during white, one tick restores black and
        // the next ends the timer.
        Timer2.stop();
    }
}

}  // namespace lintor
