/*
 * Shows the services model as rows of caption, tick box and result cell, and writes the user's
 * ticks and entries back into it. One run index k from 0 to 39 ties together a row's caption, box,
 * cell and model row. ShowModel copies model to widgets and raises showing_ meanwhile, so that the
 * change handlers do not take this for user input. Help requests and side effects leave through
 * callbacks, which are tested before each call because the owner sets them after construction. The
 * caption of the running step blinks through Timer1 until EndBlink or the tick itself stops it.
 */
#include "lintor/windows/form_services.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QVBoxLayout>

#include "common/bgr_color.h"
#include "common/colours.h"
#include "lintor/pages/cause_tag.h"
#include "common/gui_time.h"
#include "lintor/windows/help_cursor.h"
#include "lintor/windows/cell_look.h"
#include "lintor/windows/opaque_entry.h"
#include "lintor/desktop/user_settings.h"

namespace lintor {

// The position is the run index: 0 to 4 bearer, 5 to 15 teleservices, 16 to 39 supplementary.
// Entry 16 is a placeholder that ShowModel replaces once the enables carry a caption for it. A new
// entry must keep this order, since boxes, cells and model rows are addressed by the same index.
const std::array<const char*, kServiceCount> kServiceCaptions{
    "Speech ---------", "Data -----------", "3.1 kHz ------", "7.0 kHz -------", "UDI TA -------",
    "Telephony -----------", "Telefax G2/3 -------- ", "Telefax G4 ------------", "Mixed Mode ---------",
    "Teletex -----------------", "Videotex ---------------", "Telex -----------------", "OSI -----------------",
    "Tele. 7kHz ----------", "Videotel.1----------------", "Videotel.2 --------------",
    kMsnCaptionUnknown, "SubAddress -----------------------", "Call Hold ---------------------------------",
    "Network C.L.I.P. -------------------", "User C.L.I.R. -------------------------- ",
    "C.O.L.P.-----------------------------------", "C.O.L.R. ----------------------------------",
    "Call Forward Busy ---------------------", "Call Forward No Reply -------------",
    "Call Forward Unconditional ------", "Call Waiting ----------------------------",
    "Call Deflection -------------------------", "Terminal Portability ---------------",
    "C.C.B.S. ---------------------------------", "C.C.B.S-T. ------------------------------",
    "C.C.N.R. --------------------------------", "C.C.N.R-T. -----------------------------",
    "3rd Party --------------------------------", "E.C.T. -----------------------------------",
    "U.U.S. -----------------------------------", "Advice of Charge--------------",
    "M.C.ID. ------------------------------", "C.U.G. ------------------------------",
    "Outgoing Call Barring --------"};

namespace {

constexpr const char* kHelpSuffix = " {Click for more Assistance}";
constexpr const char* kCauseNumberPrefix = "Error";  // "Error 16 : ..."
constexpr std::uint32_t kPageFace = kColourForm;
constexpr std::uint32_t kFrameFace = kColourFrame;
constexpr std::uint32_t kCaptionFace = kColourLabel;
constexpr std::uint32_t kClearedFace = kColourUntestedCell;
constexpr std::uint32_t kWhite = kColourWhite;
constexpr int kFrameTipBase = 9;  // FrameTips(9 + i) belongs to Frame6(i)
const std::array<const char*, kServiceFrameCount> kFrameCaptions{"Bearer Capability", "Teleservices ",
                                                                 "Supplementary Services"};
// First run index and count of each group; group 3 is all 40.
constexpr std::array<std::pair<int, int>, 4> kGroups{{{0, kBearerServiceCount},
                                                      {kBearerServiceCount, kTeleserviceCount},
                                                      {kBearerServiceCount + kTeleserviceCount,
                                                       kSupplementaryServiceCount},
                                                      {0, kServiceCount}}};
// First index the group, second 0 for disable and 1 for enable, the same layout as enableButtons.
const std::array<std::array<const char*, 2>, 4> kButtonTips{{
    {"Disable All Bearer tests", "Enable All Bearer tests"},
    {"Disable All Teleservice tests", "Enable All Teleservice tests"},
    {"Disable All Supplimentary Service tests", "Enable All Supplimentary Service tests"},
    {"Disable All Bearer, Teleservice, and Supplimentary Service Tests",
     "Enable All Bearer, Teleservice, and Supplimentary Service Tests"},
}};
// Indexed by group; Build appends _0 or _1, so the button that enables the teleservices is named
// "Command2_1".
const std::array<const char*, 4> kButtonNames{"command1", "Command2", "Command3", "Command4"};

// Makes one rule for the given selector, which may be a bare class or carry an object name, as in
// "QWidget#FormServices".
QString Style(const char* widget, std::uint32_t face, std::uint32_t text) {
    return QString("%1 { background: %2; color: %3; }").arg(widget, BgrColor(face).name(), BgrColor(text).name());
}

QLineEdit* NumberBox(const char* name, QWidget* parent) {
    auto* box = new OpaqueEntry(kPageFace, parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight);
    QFont font("Monospace");
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    box->setFont(font);
    // Digits, blank and backspace only; Enter changes nothing.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9 ]*"), box));
    return box;
}

}  // namespace

// The order matters: the settings must exist before Text2 gets its text, because the handler
// connected in Build stores every such change. That same handler puts the start value into the
// model, so the ShowModel that follows finds box and model equal.
FormServices::FormServices(report::ServicesPage& model, const RunControl& run, QWidget* parent)
    : QWidget(parent), model_(model), run_(run) {
    setObjectName("FormServices");
    settings_ = OwnedUserSettings(this);  // written once from the event loop, not at every key
    setWindowTitle("Services Available");
    Build();
    // Every start shows "1234" and stores it, whatever was stored before.
    Text2->setText(kSubAddressReset);
    ShowModel();
}

// Builds count rows beginning at run index first, and files their widgets in the shared arrays
// under the run index, not the row within the frame.
QGroupBox* FormServices::BuildFrame(int frame, int first, int count) {
    auto* box = new QGroupBox(kFrameCaptions[frame], this);
    box->setObjectName(QString("Frame6_%1").arg(frame));
    box->setStyleSheet(Style("QGroupBox", kFrameFace, kWhite));
    Frame6[frame] = box;
    // The tip is looked up when the mouse moves, so frameTips may be set long after this; until
    // then it is empty. Frame 1, for example, reads tip 10 and opens reference 309.
    frameHelp_.Watch(box, [this, frame] {
        return frameTips ? QString::fromStdString((*frameTips)[kFrameTipBase + frame]) : QString();
    }, kFrameHelpReferenceBase + frame);
    auto* grid = new QGridLayout(box);
    // The supplementary frame is split into two blocks side by side, rounded up so that an odd
    // count puts the extra row on the left. With 24 rows half is 12; the other frames stay in one
    // block.
    const int half = frame == 2 ? (count + 1) / 2 : count;
    for (int i = 0; i < count; ++i) {
        const int k = first + i;
        auto* caption = new ClickLabel(kServiceCaptions[k], box);
        caption->setObjectName(QString("SupLabel1_%1").arg(k));
        SetCellColours(caption, kCaptionFace, kColourBlack);
        caption->setToolTip(caption->text() + kHelpSuffix);
        caption->setCursor(HelpCursor());
        // A caption opens help under its run index, 0 to 39, well apart from the frame references
        // that start at 308.
        connect(caption, &ClickLabel::clicked, this, [this, k] {
            if (showHelpRef) showHelpRef(k);
        });
        auto* tick = new QCheckBox(box);
        tick->setObjectName(QString("Check_%1").arg(k));
        connect(tick, &QCheckBox::toggled, this, [this, k](bool on) {
            // setChecked in ShowModel also emits toggled; without this test a mere repaint would
            // write to the model and hide the test title.
            if (showing_) return;
            ServiceRowAt(model_, k).checked = on;
            if (hideTestTitle) hideTestTitle();
        });
        auto* cell = new ClickLabel(box);
        cell->setObjectName(QString("Cell_%1").arg(k));
        cell->setAlignment(Qt::AlignCenter);
        cell->setMinimumWidth(24);
        // The model is read at the click, not when the row is built, so the result answered for is
        // the current one. Without a failed result, or without a handler, the click does nothing.
        connect(cell, &ClickLabel::clicked, this, [this, k] {
            const report::ResultCell& c = ServiceRowAt(model_, k).cell;
            if (c.state != report::CellState::Fail || !showCauseHelp) return;
            // Just tags that begin with the prefix carry a cause number; rfind from position 0
            // tests the start alone.
            if (c.tag.rfind(kCauseNumberPrefix, 0) != 0) return;
            // "Error 16 : ..." asks for the help on cause 16; a tag from which no number can be
            // read falls back to 0.
            showCauseHelp(CauseNumberOfTag(c.tag).value_or(0));
        });
        SupLabel1[k] = caption;
        boxes[k] = tick;
        cells[k] = cell;
        // Each block takes three grid columns. In the supplementary frame i = 11 lands in row 11,
        // column 0, and i = 12 in row 0, column 3.
        const int row = i % half, column = (i / half) * 3;
        grid->addWidget(caption, row, column);
        grid->addWidget(tick, row, column + 1);
        grid->addWidget(cell, row, column + 2);
    }
    return box;
}

// Runs once, from the constructor. It creates the widgets that ShowModel uses without null checks,
// so it must be complete before the first ShowModel.
void FormServices::Build() {
    // A plain QWidget paints a style sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Style("QWidget#FormServices", kPageFace, kColourBlack));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(" Services Available", this);
    layout->addWidget(title);
    auto* top = new QHBoxLayout;
    top->addWidget(BuildFrame(0, 0, kBearerServiceCount));
    top->addWidget(BuildFrame(1, kBearerServiceCount, kTeleserviceCount));
    layout->addLayout(top);
    layout->addWidget(BuildFrame(2, kBearerServiceCount + kTeleserviceCount, kSupplementaryServiceCount));

    auto* entries = new QGridLayout;
    Text1 = NumberBox("Text1", this);
    Text1->setToolTip("Enter number to call the Terminal");
    Text2 = NumberBox("Text2", this);
    // The limit also cuts texts set by the program, so a longer sub-address from the model is
    // shortened to 19 characters.
    Text2->setMaxLength(kSubAddressMaxLength);
    for (QLineEdit* box : {Text1, Text2}) box->installEventFilter(this);
    // Just slots 2 and 3 are filled; numb[0] and numb[1] stay null and must not be used.
    for (int i : {2, 3}) {
        numb[i] = new QLabel(this);
        numb[i]->setObjectName(QString("numb_%1").arg(i));
        SetCellColours(numb[i], kClearedFace, kColourBlack);
    }
    auto* dialLabel = new QLabel("Number to Dial.", this);
    dialLabel->setToolTip(Text1->toolTip());
    entries->addWidget(dialLabel, 0, 0);
    entries->addWidget(Text1, 1, 0);
    entries->addWidget(new QLabel("Recieved Digits", this), 0, 1);
    entries->addWidget(numb[2], 1, 1);
    entries->addWidget(new QLabel("SubAddress to Send", this), 0, 2);
    entries->addWidget(Text2, 1, 2);
    entries->addWidget(new QLabel("SubAddress Received", this), 0, 3);
    entries->addWidget(numb[3], 1, 3);
    layout->addLayout(entries);
    // Leaves out changes made by ShowModel, which come from the model in the first place.
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!showing_) model_.dialNumber = t.toStdString();
    });
    // Model and stored setting change together here. ShowModel sets Text2 after lowering showing_,
    // so a sub-address changed in the model is stored as well.
    connect(Text2, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (showing_) return;
        model_.subAddressSend = t.toStdString();
        settings_->setValue(kSubAddressSettingKey, t);
    });

    auto* buttons = new QHBoxLayout;
    for (int g = 0; g < 4; ++g) {
        for (int v = 0; v < 2; ++v) {
            auto* b = new QPushButton(v ? "Enable" : "Disable", this);
            b->setObjectName(QString("%1_%2").arg(kButtonNames[g]).arg(v));
            b->setToolTip(kButtonTips[g][v]);
            // g and v are captured by value, because the loop variables are gone by the time of
            // the click.
            connect(b, &QPushButton::clicked, this, [this, g, v] { SetGroup(g, v == 1); });
            enableButtons[g][v] = b;
            buttons->addWidget(b);
        }
    }
    layout->addLayout(buttons);

    // Starts hidden and outside the layout; ShowModel still keeps the texts of its labels current.
    NumberInformation = new QGroupBox("Number Information", this);
    B1_Number = new QLabel("Customers B1 Number", NumberInformation);
    B2_Number = new QLabel("Customers B2 Number", NumberInformation);
    News_Number = new QLabel("Speech Test Number", NumberInformation);
    NumberInformation->hide();

    // Sets the pace without starting the timer; whoever runs a step starts it.
    Timer1.setInterval(GuiTime::Ms(kServicesBlinkMs));
    connect(&Timer1, &QTimer::timeout, this, [this] { BlinkTick(); });
    // Goes through showHelpRef at the click, so a handler set after construction is still reached.
    frameHelp_.open = [this](int reference) {
        if (showHelpRef) showHelpRef(reference);
    };
}

bool FormServices::eventFilter(QObject* watched, QEvent* event) {
    // Selects the whole number on entry so that typing replaces it. The selection waits for the
    // event loop, because a mouse press that brings the focus would place the cursor afterwards
    // and undo it.
    if ((watched == Text1 || watched == Text2) && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, static_cast<QLineEdit*>(watched), &QLineEdit::selectAll);
    return QWidget::eventFilter(watched, event);
}

// group is 0 to 3 and is not checked. Group 1 with ticked false, for instance, clears model rows 5
// to 15, including those whose boxes are disabled. The rows are written directly and the boxes
// follow in ShowModel, so hideTestTitle runs once and not per box.
void FormServices::SetGroup(int group, bool ticked) {
    if (hideTestTitle) hideTestTitle();
    const auto [first, count] = kGroups[group];
    for (int k = first; k < first + count; ++k) ServiceRowAt(model_, k).checked = ticked;
    if (group == 0) boxes[0]->setFocus();
    // Called after the ticks are in the model and before ShowModel, so that enables renewed by the
    // callback show at once.
    if (setserviceenables) setserviceenables();
    ShowModel();
}

// Only the cross offers its cause: its tag as the tip and the help pointer.
void FormServices::ShowCell(int k) {
    const report::ResultCell& c = ServiceRowAt(model_, k).cell;
    ClickLabel* cell = cells[k];
    ShowGlyphCell(cell, c);
    if (c.state == report::CellState::Fail) {
        cell->setToolTip(QString::fromStdString(c.tag));
        cell->setCursor(HelpCursor());
    } else {
        // Clears what an earlier failure left, since the same cell is used again when the test is
        // repeated.
        cell->setToolTip({});
        cell->unsetCursor();
    }
}

// Brings the widgets into line with model, run state and enables. It can be called at any time
// after Build and repeats without harm, as texts in the two entries are replaced just when they
// differ.
void FormServices::ShowModel() {
    showing_ = true;
    const bool inputs = run_.servicesInputsEnabled;
    for (int k = 0; k < kServiceCount; ++k) {
        boxes[k]->setChecked(ServiceRowAt(model_, k).checked);
        // An empty msnCaption means that no enables have come in yet, and then no service is held
        // back. Later a box needs both the general permission for inputs and its own flag: with
        // inputs false it is grey whatever enabled[k] says.
        boxes[k]->setEnabled(inputs && (enables.msnCaption.empty() || enables.enabled[k]));
        ShowCell(k);
    }
    // The index comes to 5 + 11 = 16, the first supplementary row.
    if (!enables.msnCaption.empty()) SupLabel1[kBearerServiceCount + kTeleserviceCount]->setText(
        QString::fromStdString(enables.msnCaption));
    // An equal text is left alone, because setText would move the cursor to the end while the user
    // is typing.
    if (Text1->text().toStdString() != model_.dialNumber) Text1->setText(QString::fromStdString(model_.dialNumber));
    numb[2]->setText(QString::fromStdString(model_.receivedDigits));
    numb[3]->setText(QString::fromStdString(model_.subAddressReceived));
    Text1->setEnabled(inputs);
    Text2->setEnabled(inputs);
    for (auto& pair : enableButtons)
        for (QPushButton* b : pair) b->setEnabled(inputs);
    B1_Number->setText(QString::fromStdString(run_.ServicesB1Label));
    B2_Number->setText(QString::fromStdString(run_.ServicesB2Label));
    News_Number->setText(QString::fromStdString(model_.speechNumber));
    showing_ = false;
    // Done with showing_ already down, so the handler of Text2 stores the new value in the
    // settings too.
    if (Text2->text().toStdString() != model_.subAddressSend) Text2->setText(QString::fromStdString(model_.subAddressSend));
}

// CurrentTest must still name the step that blinked, as this is the caption that turns black
// again; advance it after this call. The timer stops even if the index is out of range.
void FormServices::EndBlink() {
    Timer1.stop();
    if (CurrentTest < 0 || CurrentTest >= kServiceCount) return;
    SupLabel1[CurrentTest]->setProperty("blinkWhite", false);
    SetTextColour(SupLabel1[CurrentTest], kColourBlack);
}

// White turns black; black turns white while a test runs, else the blink ends.
void FormServices::BlinkTick() {
    // The timer keeps running during an abort and the caption keeps its colour, so the blink
    // resumes by itself if the flag is cleared.
    if (abortAll != nullptr && *abortAll) return;
    if (CurrentTest < 0 || CurrentTest >= kServiceCount) return;
    // Asked again at each tick, so that a changed result of GuiTime::Ms takes effect while the
    // blink runs.
    Timer1.setInterval(GuiTime::Ms(kServicesBlinkMs));
    ClickLabel* caption = SupLabel1[CurrentTest];
    const bool white = caption->property("blinkWhite").toBool();
    if (white) {
        caption->setProperty("blinkWhite", false);
        SetTextColour(caption, kColourBlack);
    } else if (TestActive) {
        caption->setProperty("blinkWhite", true);
        SetTextColour(caption, kWhite);
    } else {
        // Reached when the caption is black and no test is active. If TestActive drops while it is
        // white, the next tick turns it black and the one after stops the timer, so it does not
        // end white.
        Timer1.stop();
    }
}

}  // namespace lintor
