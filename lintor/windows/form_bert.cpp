/*
 * Lays out the bit error page and moves values between its widgets and a model it holds by
 * reference. A user's choice is written to the model first and, apart from the destination, to the
 * settings; ShowModel then redraws the widgets from the model, so the model is the authority and
 * the widgets are a view of it. The constructor depends on its order: the settings object, the
 * widgets, the stored user number, the list, then the first ShowModel. Outside callbacks are
 * tested when they are used, since they are assigned after construction.
 */
#include "lintor/windows/form_bert.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QVBoxLayout>

#include "common/bgr_color.h"
#include "common/colours.h"
#include "common/gui_time.h"
#include "lintor/windows/help_cursor.h"
#include "lintor/windows/cell_look.h"
#include "lintor/windows/opaque_entry.h"
#include "lintor/windows/window_metrics.h"
#include "lintor/pages/cause_tag.h"
#include "lintor/desktop/user_settings.h"

namespace lintor {

namespace {

constexpr std::uint32_t kPageFace = kColourForm;
constexpr std::uint32_t kFrameFace = kColourFrame;
constexpr std::uint32_t kCellFace = kColourUntestedCell;
constexpr std::uint32_t kWhite = kColourWhite;
constexpr int kFrameTipBase = 12;         // FrameTips(12 + i) belongs to Frame9(i)
constexpr int kFrameHelpBase = 311;       // Frame9(i) opens help 311 + i
constexpr int kDestinationFrame = 2;
constexpr int kThresholdsFrame = 5;
constexpr int kResultsFrame = 6;
// The frames of BertCombo(0..4): time, channel, bearer, pattern, loops.
constexpr std::array<int, report::kBertComboCount> kComboFrame{0, 1, 3, 4, 11};
constexpr const char* kHelpSuffix = " {Click for more Assistance}";
// The order is shared by Label4, G821Results, looks and model_.g821, and the index also gives the
// help reference, so a name cannot be moved here alone.
const std::array<const char*, report::kG821Count> kResultNames{
    "Errors", "Time", "Bit Error Rate", "Un-Available Time", "Errored Seconds", "Severely Errored Seconds",
    "Degraded Minutes"};
// Fixed text for the thresholds frame. The page compares no result with these values.
const std::array<std::pair<const char*, const char*>, 4> kThresholds{{{"Errors", "1"},
                                                                      {"Errored Seconds", "2.4000%"},
                                                                      {"Severely Errored Seconds", "0.0010%"},
                                                                      {"Degraded Minutes", "3.0000%"}}};
// Indexed by combo number, like kComboFrame, and not by Frame9 number: caption 3, "Pattern", lands
// on Frame9[4].
const std::array<const char*, report::kBertComboCount> kFrameCaptions{"Test Time", "Outgoing Channel ", "Bearer",
                                                                      "Pattern", "Loops"};

// The widget argument is a style sheet selector, so the colours reach what it matches and not
// every child inside it.
QString Style(const char* widget, std::uint32_t face, std::uint32_t text) {
    return QString("%1 { background: %2; color: %3; }").arg(widget, BgrColor(face).name(), BgrColor(text).name());
}

QGroupBox* Frame(const char* caption, QWidget* parent) {
    auto* frame = new QGroupBox(caption, parent);
    // The labels on a frame's face set their own colours: white like the
    // caption, or the result rows' black on grey.
    frame->setStyleSheet(Style("QGroupBox", kFrameFace, kWhite));
    return frame;
}

}  // namespace

// Needs settings_, so nothing may call it before the constructor has assigned that pointer.
void FormBert::Store(const QString& key, const QVariant& value) {
    settings_->setValue(QString(kParametersSection) + "/" + key, value);
}

FormBert::FormBert(report::BertPage& model, const RunControl& run, QWidget* parent)
    : QWidget(parent), model_(model), run_(run) {
    // Build's style sheet selects QWidget#FormBert, so the page loses its background colour if
    // this name changes.
    setObjectName("FormBert");
    // One settings object for the page: its stores reach the settings file
    // once, from the event loop, rather than one file write apiece.
    settings_ = OwnedUserSettings(this);
    setWindowTitle("Bit Error Test");
    Build();
    // The start set the choices in the model; they are stored as the page
    // has them, now that the window is on the screen.
    BertUserNumber = StoredBertUserNumber(*settings_);
    // The stored user number is read above before anything is written back; the later FillList
    // needs it for its third entry.
    StoreBertChoices(model_, *settings_);
    Store(kBertUserNumberKey, QString::fromStdString(BertUserNumber));
    FillList();
    BertPageReady = true;
    ShowModel();
}

void FormBert::Build() {
    // A plain QWidget paints a style sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Style("QWidget#FormBert", kPageFace, kColourBlack));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("  Bit Error Test", this));
    auto* choices = new QHBoxLayout;
    // Each combo gets its own frame, filed in Frame9 under kComboFrame[i]. The time and pattern
    // frames also receive the widgets for a user-defined value, whose visibility ShowModel
    // decides.
    for (int i = 0; i < report::kBertComboCount; ++i) {
        QGroupBox* frame = Frame(kFrameCaptions[i], this);
        Frame9[kComboFrame[i]] = frame;
        auto* inner = new QVBoxLayout(frame);
        BertCombo[i] = new QComboBox(frame);
        BertCombo[i]->setObjectName(QString("BertCombo_%1").arg(i));
        for (const std::string& item : model_.combos[i].items) BertCombo[i]->addItem(QString::fromStdString(item));
        inner->addWidget(BertCombo[i]);
        // activated is emitted for a choice by the user and not for setCurrentIndex, so ShowModel
        // can set the combos without coming back through ComboChosen.
        connect(BertCombo[i], QOverload<int>::of(&QComboBox::activated), this, [this, i](int index) {
            ComboChosen(i, index);
        });
        if (i == kBertTimeCombo) {
            VScroll1 = new QSlider(Qt::Vertical, frame);  // the top end is the longest time
            // The range is set before valueChanged is connected, so a value moved by the new
            // limits does not reach the model.
            VScroll1->setRange(report::kUserTimeMin, report::kUserTimeMax);
            VScroll1->setSingleStep(1);
            VScroll1->setPageStep(kUserTimePageStep);
            UserT = new QLabel(QString::fromStdString(UserTimeText(kUserTimeDefault)), frame);
            QFont font("Monospace", 12, QFont::Bold);
            font.setStyleHint(QFont::TypeWriter);
            UserT->setFont(font);
            SetTextColour(UserT, kWhite);
            inner->addWidget(VScroll1);
            inner->addWidget(UserT);
            connect(VScroll1, &QSlider::valueChanged, this, [this](int v) {
                // valueChanged also fires for setValue. Without this test ShowModel would write
                // the slider's value, limited to its range, back into the model and settings and
                // hide the test title.
                if (showing_) return;
                SliderChanged(v);
                if (hideTestTitle) hideTestTitle();
            });
        }
        if (i == kBertPatternCombo) {
            usrpattern = new OpaqueEntry(kFrameFace, frame);
            usrpattern->setObjectName("usrpattern");
            usrpattern->setMaxLength(kUserPatternLength);
            usrpattern->setValidator(new QRegularExpressionValidator(QRegularExpression("[01]*"), usrpattern));
            inner->addWidget(usrpattern);
            // textEdited is not emitted for setText, so ShowModel can fill the entry without
            // storing the pattern again.
            connect(usrpattern, &QLineEdit::textEdited, this, [this](const QString& t) {
                model_.userPattern = t.toStdString();
                Store(kBertUserPatternKey, t);
            });
        }
        // The last combo's frame is hidden explicitly, so showing the page does not bring it back.
        // Its combo still exists and follows the model like the others.
        if (i == report::kBertComboCount - 1) {
            Loops = frame;
            frame->hide();
        }
        choices->addWidget(frame);
    }
    layout->addLayout(choices);

    QGroupBox* destination = Frame("Destination Number", this);
    Frame9[kDestinationFrame] = destination;
    auto* dest = new QVBoxLayout(destination);
    Text1 = new OpaqueEntry(kFrameFace, destination);
    Text1->setObjectName("Text1");
    // The validator limits typing to digits and spaces. Text set by the program is not refused,
    // which lets entries such as "User = 123" appear here.
    Text1->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9 ]*"), Text1));
    Text1->installEventFilter(this);
    List1 = new QListWidget(destination);
    List1->installEventFilter(this);
    // Review hides the list: its place stays, so the page keeps its live layout.
    KeepRoomWhenHidden(List1);
    dest->addWidget(Text1);
    dest->addWidget(List1);
    layout->addWidget(destination);
    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) {
        model_.destination = t.toStdString();
        if (hideTestTitle) hideTestTitle();
    });
    connect(Text1, &QLineEdit::returnPressed, this, [this] { BertCombo[kBertBearerCombo]->setFocus(); });
    // setText does not emit textEdited, so the model is given the clicked entry directly. The
    // whole line is taken, prefix included.
    connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        model_.destination = item->text().toStdString();
        Text1->setText(item->text());
        if (hideTestTitle) hideTestTitle();
    });

    auto* bottom = new QHBoxLayout;
    QGroupBox* thresholds = Frame("G.821 Thresholds", this);
    Frame9[kThresholdsFrame] = thresholds;
    auto* tgrid = new QGridLayout(thresholds);
    for (int r = 0; r < static_cast<int>(kThresholds.size()); ++r) {
        for (int column : {0, 1}) {
            auto* label = new QLabel(column == 0 ? kThresholds[r].first : kThresholds[r].second, thresholds);
            SetTextColour(label, kWhite);  // like the frame's caption
            tgrid->addWidget(label, r, column);
        }
    }
    bottom->addWidget(thresholds);
    QGroupBox* results = Frame("G821 Results", this);
    Frame9[kResultsFrame] = results;
    auto* rgrid = new QGridLayout(results);
    for (int i = 0; i < report::kG821Count; ++i) {
        Label4[i] = new ClickLabel(kResultNames[i], results);
        Label4[i]->setToolTip(QString(kResultNames[i]) + kHelpSuffix);
        SetCellColours(Label4[i], kPageFace, kColourBlack);  // as after a test
        Label4[i]->setCursor(HelpCursor());
        // The reference is the base plus the row: "Bit Error Rate" is row 2 and opens 200 + 2 =
        // 202.
        connect(Label4[i], &ClickLabel::clicked, this, [this, i] {
            if (showHelpRef) showHelpRef(kG821HelpReferenceBase + i);
        });
        G821Results[i] = new ClickLabel(results);
        G821Results[i]->setObjectName(QString("G821Results_%1").arg(i));
        G821Results[i]->setFrameShape(QFrame::Box);
        G821Results[i]->setMinimumWidth(120);
        SetCellColours(G821Results[i], kCellFace, kColourBlack);
        // The tag is read at the click and not captured here, so it is the one from the latest
        // run. A tag without a cause number opens nothing.
        connect(G821Results[i], &ClickLabel::clicked, this, [this, i] {
            const std::optional<int> cause = CauseNumberOfTag(looks[i].tag);
            if (cause && showCauseHelp) showCauseHelp(*cause);
        });
        rgrid->addWidget(Label4[i], i, 0);
        rgrid->addWidget(G821Results[i], i, 1);
    }
    bottom->addWidget(results);
    layout->addLayout(bottom);

    // The timer is only prepared here, not started. BlinkTick stops it once TestActive is false.
    Timer1.setInterval(GuiTime::Ms(kBertBlinkIntervalMs));
    connect(&Timer1, &QTimer::timeout, this, [this] { BlinkTick(); });
    // Unused slots of Frame9 are null and are skipped. For the thresholds frame, i = 5, the tip is
    // entry 12 + 5 = 17 and the help reference 311 + 5 = 316. The tip is looked up through the
    // lambda, so frameTips may be set after the page is built.
    for (int i = 0; i < kBertFrameCount; ++i) {
        if (Frame9[i] == nullptr) continue;
        frameHelp_.Watch(Frame9[i], [this, i] {
            return frameTips ? QString::fromStdString((*frameTips)[kFrameTipBase + i]) : QString();
        }, kFrameHelpBase + i);
    }
    frameHelp_.open = [this](int reference) {
        if (showHelpRef) showHelpRef(reference);
    };
}

// The new index goes into the model first, because OtherChannelEntry and ShowModel both work from
// the model.
void FormBert::ComboChosen(int i, int index) {
    model_.combos[i].selected = index;
    Store(QString(kBertComboKey) + QString::number(i), index);
    if (hideTestTitle && BertPageReady) hideTestTitle();
    // A new channel replaces the destination with the other channel's entry, overwriting a typed
    // number. While BertPageReady is false the destination is left alone.
    if (i == kBertChannelCombo && BertPageReady) {
        model_.destination = OtherChannelEntry(model_, run_.history);
        updatelist();
    }
    ShowModel();
}

// Only the slider position is stored; the text is derived from it by UserTimeText.
void FormBert::SliderChanged(int value) {
    model_.userTimeSlider = value;
    model_.userTime = UserTimeText(value);
    Store(kBertUserTimeKey, value);
    UserT->setText(QString::fromStdString(model_.userTime));
}

// Makes three entries in a fixed order. The "User = " prefix matters beyond display: eventFilter
// recognises a list entry by its first letter and does not take it for a typed number.
void FormBert::FillList() {
    List1->clear();
    List1->addItem(QString::fromStdString(OtherChannelEntry(model_, run_.history)));
    List1->addItem(kLoopBackRobotEntry);
    List1->addItem(QString::fromStdString("User = " + BertUserNumber));
}

void FormBert::updatelist() {
    FillList();
    const auto& h = run_.history;
    // rfind from position 0 is a "starts with" test. A destination "B1 = 123" becomes "B1 = 456"
    // when B1History[1] is now "456"; destinations with other prefixes stay as they are.
    if (model_.destination.rfind("B1", 0) == 0) model_.destination = "B1 = " + h.B1History[1];
    if (model_.destination.rfind("B2", 0) == 0) model_.destination = "B2 = " + h.B2History[1];
    Store(kBertUserNumberKey, QString::fromStdString(BertUserNumber));
    Store(kBertUserPatternKey, QString::fromStdString(model_.userPattern));
    ShowModel();
}

bool FormBert::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::FocusOut) {
        const std::string& text = model_.destination;
        // On leaving the entry, a typed number becomes the user number: "0123" changes the third
        // list line to "User = 0123". Empty text, the loop-back entry and text starting with U or
        // B are excluded, so a picked list entry is not wrapped in a second prefix.
        if (!text.empty() && text[0] != 'U' && text[0] != 'B' && text != kLoopBackRobotEntry) {
            BertUserNumber = text;
            updatelist();
        }
    }
    if (watched == Text1 && event->type() == QEvent::FocusIn) Text1->selectAll();
    // Only the highlight goes; the picked destination stays in the model.
    if (watched == List1 && event->type() == QEvent::FocusOut) List1->clearSelection();
    // The event is passed on, so the widgets still do their own focus handling.
    return QWidget::eventFilter(watched, event);
}

// Copies the model and the looks to the widgets and writes nothing back, so it can be repeated at
// will. Call it after changing either of them from outside.
void FormBert::ShowModel() {
    showing_ = true;
    const bool inputs = run_.bertInputsEnabled;
    for (int i = 0; i < report::kBertComboCount; ++i) {
        BertCombo[i]->setCurrentIndex(model_.combos[i].selected);
        BertCombo[i]->setEnabled(inputs);
    }
    // The slider and its text are for the user-defined time choice; the pattern entry below
    // likewise appears for pattern choice 0.
    const bool userTime = model_.combos[kBertTimeCombo].selected == kBertUserTimeChoice;
    VScroll1->setVisible(userTime);
    UserT->setVisible(userTime);
    VScroll1->setValue(model_.userTimeSlider);
    UserT->setText(QString::fromStdString(model_.userTime));
    usrpattern->setVisible(model_.combos[kBertPatternCombo].selected == 0);
    // The text is set only when it differs, because setText would move the cursor to the end while
    // the user is typing.
    if (usrpattern->text().toStdString() != model_.userPattern) usrpattern->setText(QString::fromStdString(model_.userPattern));
    if (Text1->text().toStdString() != model_.destination) Text1->setText(QString::fromStdString(model_.destination));
    for (QWidget* w : std::initializer_list<QWidget*>{VScroll1, usrpattern, Text1, List1}) w->setEnabled(inputs);
    for (int i = 0; i < report::kG821Count; ++i) {
        ClickLabel* cell = G821Results[i];
        const bool failed = looks[i].state == report::CellState::Fail;
        // A failed cell keeps the cross character as its text; it is drawn as the cross.
        const QString text = failed ? kFailGlyph : QString::fromStdString(model_.g821[i]);
        if (cell->text() != text) cell->setText(text);
        cell->setAlignment(failed ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
        SetCellColours(cell, failed ? kColourFailFace : kCellFace, kColourBlack);
        cell->setToolTip(QString::fromStdString(looks[i].tag));
        // The help cursor marks cells with a tag. It must be taken off again when a new run leaves
        // the tag empty.
        if (looks[i].tag.empty()) cell->unsetCursor();
        else cell->setCursor(HelpCursor());
    }
    showing_ = false;
}

// While a test runs the labels flash; after it they are black.
void FormBert::BlinkTick() {
    // Returning here leaves the timer running and the labels in their present colour, so blinking
    // resumes when the flag clears.
    if (abortAll != nullptr && *abortAll) return;
    Timer1.setInterval(GuiTime::Ms(kBertBlinkIntervalMs));
    for (ClickLabel* label : Label4) {
        // The property remembers the label's last colour. During a test it flips at each tick,
        // giving white, black, white; once TestActive is false it is forced to black, so the final
        // tick resets the labels before the timer stops.
        const bool white = TestActive && !label->property("blinkWhite").toBool();
        label->setProperty("blinkWhite", white);
        SetTextColour(label, white ? kWhite : kColourBlack);
    }
    if (!TestActive) Timer1.stop();
}

}  // namespace lintor
