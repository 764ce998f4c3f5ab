/*
 * Builds the main window and connects its widgets, the run control and the result handler. Device
 * results enter through PostResult as posted events, come out in event() on the window's thread
 * and pass to handler_. WaitForJob and delay keep the event loop turning until such a result, the
 * shared TimeoutTimer or a flag in state_ ends them, so other slots can run in the middle of a
 * wait. ShowRunState copies the models in run_, pages_ and handler_ to the widgets. Slow parts are
 * built one at a time after the first show, or all at once at the first input.
 */
#include "lintor/main/mdi_form_lintor.h"

#include <QDir>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSettings>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "devlink/devlink.h"
#include "common/gui_time.h"
#include "common/frmmsgbox.h"
#include "lintor/windows/help_cursor.h"
#include "common/text_input.h"
#include "common/event_handover.h"
#include "lintor/windows/form_incomming.h"
#include "lintor/windows/line_page.h"
#include "lintor/desktop/help_pages.h"
#include "lintor/desktop/number_history_settings.h"
#include "lintor/windows/bert_page_settings.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/main/page_placeholders.h"
#include "lintor/main/page_runs.h"
#include "lintor/main/review_tests.h"
#include "lintor/runs/report_name.h"
#include "lintor/main/toolbar_commands.h"
#include "lintor/desktop/user_settings.h"
#include "lintor/windows/page_stack.h"
#include "lintor/windows/window_metrics.h"
#include "common/twips.h"

namespace lintor {

// Registered with Qt at program start, so the number differs from other registered event types;
// event() recognises results by comparing with it.
const QEvent::Type ResultEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {
constexpr int kInitialWidth = 1024;
constexpr int kInitialHeight = 740;
// The pause before each part built after the window is shown: the first
// paint and the first activation come before the first part.
constexpr int kPartBuildGapMs = 10;

// Calls `first` once, at the first key, click or wheel turn anywhere in the program.
class FirstInputWatch : public QObject {
public:
    // Installed on the application object, the filter sees events for every object in the GUI
    // thread, not just those of this window. The parent owns the watch.
    FirstInputWatch(QObject* parent, std::function<void()> first) : QObject(parent), first_(std::move(first)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        // ShortcutOverride is tested as well as KeyPress because Qt sends it first, and a key
        // taken as a shortcut may bring no KeyPress at all.
        if (first_ && (t == QEvent::MouseButtonPress || t == QEvent::KeyPress || t == QEvent::ShortcutOverride ||
                       t == QEvent::Wheel)) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The member is emptied before the call runs, so an input event handled during the
            // call cannot start it again. The function itself lives in the returned temporary
            // until the call is over.
            std::exchange(first_, nullptr)();
        }
        // The input is not swallowed: after the parts are built it goes on to the widget it was
        // meant for.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> first_;
};
}  // namespace

// The order of the build steps matters. ShowRunState uses the strips, the menu actions and
// FormStartUp without null checks, and WireRunControl writes into FormStartUp, so the client area
// and the menus come first. sink_ pairs this window as context with PostResult as the function to
// call.
MdiFormLintor::MdiFormLintor(Test_Dll& dll, QWidget* parent)
    : QMainWindow(parent), dll_(dll), handler_(state_, dll, pages_), run_(state_, pages_, handler_), sink_{this, &MdiFormLintor::PostResult} {
    setObjectName("MdiFormLintor");
    setWindowTitle("Lintor");
    resize(kInitialWidth, kInitialHeight);
    SetProgramDir(QCoreApplication::applicationDirPath());
    helpFailed = [this](const QString& file) {
        ShowMessage(QString(kHelpFailedText).arg(QDir::toNativeSeparators(file)), kButtonSetOk, kHelpFailedTitle, this);
    };
    // A HelpPages is made for each request, so it uses programDir_ and helpFailed as they are at
    // that moment, not as they were at construction.
    auto help = [this] {
        return HelpPages(programDir_, {}, [this](const QString& file) {
            if (helpFailed) helpFailed(file);
        });
    };
    openHelpRef = [help](int reference) { help().ShowHelpRef(reference); };
    openCauseHelp = [help](int cause) { help().ShowCauseHelp(cause); };
    BuildClientArea();
    BuildMenus();
    toolbarCommands = new ToolbarCommands(*this);
    WireRunControl();
    // The bit error page's choices, from the user's settings: the page, built
    // after the first paint, shows them.
    LoadBertPageSettings(pages_.bert, run_.history, UserSettings());
    // The timer is only prepared here. LinkLost starts it when a wait or test is still under way.
    lostLinkTimer_.setInterval(GuiTime::Ms(kLostLinkPollMs));
    connect(&lostLinkTimer_, &QTimer::timeout, this, &MdiFormLintor::ListenAgainAfterLostLink);
    TimeoutTimer.setObjectName("TimeoutTimer");
    connect(&TimeoutTimer, &QTimer::timeout, this, &MdiFormLintor::TimeoutTimerTick);
    handler_.hooks.showInvalid = [this](const std::string& prompt) {
        ShowMessage(QString::fromStdString(prompt), kButtonSetOk, QString(), this);
    };
    handler_.hooks.showIncoming = [this](int index, const IncomingCall& call) { ShowIncoming(index, call); };
    handler_.hooks.linkLost = [this] { LinkLost(); };
    handler_.hooks.modelsChanged = [this] { ShowRunState(); };
    handler_.hooks.dateTimeNow = [] {
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        return (locale.toString(now.date(), QLocale::ShortFormat) + " " +
                locale.toString(now.time(), QLocale::ShortFormat))
            .toStdString();
    };
    review_ = new ReviewTests(*this);
    // The earlier SetProgramDir call ran before review_ existed and skipped it, so the folder is
    // handed over here.
    review_->SetProgramDir(programDir_);
}

void MdiFormLintor::MnuReview_Click() { review_->MnuReview_Click(); }
bool MdiFormLintor::loadandshow(const QString& fname) { return review_->loadandshow(fname); }
int MdiFormLintor::ShowView(bool stay) { return review_->ShowView(stay); }

void MdiFormLintor::SetReferenceData(const Defaults& limits, const ReferenceTables& tables) {
    handler_.SetReferenceData(limits, tables);
    review_->SetReferenceData(limits, tables.CauseTexts);
    // Assigned into the existing member, so its address stays the same: the services and bit error
    // pages hold a pointer to tables_.FrameTips and see the new tips without being wired again.
    tables_ = tables;
    pageRuns_->SetReferenceData(limits, tables);
}

void MdiFormLintor::LoadUserSettings(QSettings& settings) {
    // The history is filled first, because LoadNumbers then brings the line page, which was built
    // on run_.history, up to date with it.
    LoadNumberHistory(settings, run_.history);
    FormStartUp->LoadNumbers();
    ShowRunState();
}

void MdiFormLintor::LinkLost() {
    // Nothing is recorded any more: the trace is saved as it stands.
    toolbarCommands->StopTrace();
    // Read before run_.LinkLost() is called, so it describes the moment the link went down and not
    // what that call leaves behind.
    const bool idle = state_.waitDepth == 0 && !run_.TestRunning;
    run_.LinkLost();
    // AbortAll ends every wait; with none running (or once the last has
    // ended) the program listens again, so the next request starts clean.
    if (idle)
        ListenAgainAfterLostLink();
    else
        lostLinkTimer_.start();
    // Shown last, when the flags are already reset or the timer that will reset them is running.
    ShowMessage(kLinkLostText, kButtonSetOk, kLinkLostTitle, this);
}

void MdiFormLintor::ListenAgainAfterLostLink() {
    // Clearing AbortAll while a wait is still in its loop would hide the abort from it, and the
    // wait could go on for an answer that never comes.
    if (state_.waitDepth > 0) return;  // the next tick looks again
    lostLinkTimer_.stop();
    state_.AbortAll = false;
    state_.StopTest = false;
    // A job number left from before the loss could otherwise end a later wait that does not clear
    // LastJob itself.
    state_.LastJob = 0;
}

void MdiFormLintor::SetProgramDir(const QString& dir) {
    programDir_ = dir;
    // run_ and review_ hold the folder separately, so a change has to go through this method to
    // reach them all.
    run_.programDir = dir.toStdString();
    if (review_) review_->SetProgramDir(dir);
}

void MdiFormLintor::BuildClientArea() {
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    toolbar = BuildToolbar(client);
    column->addWidget(toolbar.Picture1);
    PageHost = new PageStack(client);
    PageHost->setObjectName("PageHost");
    // This blank page takes index 0, which lets page numbers serve directly as stack indexes.
    // ShowRunState selects it while pagesHidden is set.
    PageHost->addWidget(new QWidget(PageHost));  // nothing shown
    const QString hwType = UserSettings().value("Software/HWtype").toString();
    FormStartUp = new lintor::FormStartUp(
        {pages_.line, run_.history, state_.UInterface, tables_.FrameTips, programDir_ + "/Images", hwType}, PageHost);
    FormStartUp->abortAll = &state_.AbortAll;
    // runStrip is filled further down; the lambda reads it only when called, so it finds the
    // finished button.
    FormStartUp->focusNextButton = [this] { runStrip.NextButton->setFocus(); };
    FormStartUp->protocolChanged = [this] {
        // Looked up at call time, since the hooks are set after the client area is built and this
        // one may be empty.
        if (run_.hooks.setserviceenables) run_.hooks.setserviceenables();
    };
    FormStartUp->openHelp = [this](line_page::Help help) {
        if (help.kind == line_page::Help::Cause && openCauseHelp) openCauseHelp(help.number);
        if (help.kind == line_page::Help::Reference && openHelpRef) openHelpRef(help.number);
    };
    PageHost->addWidget(FormStartUp);
    PreparePagesOnDemand();
    column->addWidget(ScrollWhenShort(PageHost, client), 1);
    runStrip = BuildRunStrip(client);
    column->addWidget(runStrip.strip);
    statusStrip = BuildStatusStrip(client);
    column->addWidget(statusStrip.Frame2[kStatusStrip]);
    for (QGroupBox* frame : statusStrip.Frame2) {
        // Without tracking, Qt reports mouse moves only while a button is held, and eventFilter
        // would not see the pointer merely passing over a frame.
        frame->setMouseTracking(true);
        frame->installEventFilter(this);
    }
    setCentralWidget(client);
    // The toolbar strip keeps its own margins.
    ApplyDesignFont(this);
    client->layout()->setSpacing(kDesignSpacingPx);
    client->layout()->setContentsMargins(kDesignMarginPx, kDesignMarginPx, kDesignMarginPx, kDesignMarginPx);
    for (QWidget* area : std::initializer_list<QWidget*>{PageHost, runStrip.strip, statusStrip.Frame2[kStatusStrip]})
        ApplyDesignSpacing(area);
    connect(runStrip.RunTest, &QPushButton::clicked, this, [this] { run_.ClickRunTest(); });
    connect(runStrip.PreviousButton, &QPushButton::clicked, this, [this] { run_.ClickPreviousButton(); });
    connect(runStrip.NextButton, &QPushButton::clicked, this, [this] { run_.ClickNextButton(); });
}

void MdiFormLintor::PreparePagesOnDemand() {
    // A stand-in for every page after the line page, until the page is built.
    for (int page = kServicesPage; page <= kLastPage; ++page) PageHost->insertWidget(page, new QWidget(PageHost));
    // The services page starts with "1234" to send; built late, it shows the
    // model as it stands by then.
    pages_.services.subAddressSend = kSubAddressReset;
    FormServices.make = [this] {
        // The page's constructor works on the live model and may alter it. The copy taken before
        // is put back afterwards, so values set before the page was built survive, and the
        // ShowModel call in wire then displays them.
        const report::ServicesPage model = pages_.services;
        auto* page = new lintor::FormServices(pages_.services, run_, PageHost);
        pages_.services = model;
        return page;
    };
    // Built late, the bit error page shows the model as it stands by then.
    FormBert.make = [this] { return new lintor::FormBert(pages_.bert, run_, PageHost); };
    auto wire = [this](auto& page, int index) {
        page.frameTips = &tables_.FrameTips;
        page.abortAll = &state_.AbortAll;
        // A page built before WireRunControl has made pageRuns_ would miss this wiring, so nothing
        // may ask for a page that early.
        if (pageRuns_) pageRuns_->WirePage(page);
        PlacePage(index, &page);
        page.ShowModel();
    };
    FormServices.wire = [wire](lintor::FormServices& page) { wire(page, kServicesPage); };
    FormBert.wire = [wire](lintor::FormBert& page) { wire(page, kBertPage); };
}

void MdiFormLintor::PlacePage(int index, QWidget* page) {
    // Spaced first: placed with the layouts' own spacing, the page would grow
    // the window for a moment, and a window does not shrink back by itself.
    ApplyDesignSpacing(page);
    QWidget* standIn = PageHost->widget(index);
    const int current = PageHost->currentIndex();
    PageHost->insertWidget(index, page);
    PageHost->removeWidget(standIn);
    delete standIn;
    PageHost->setCurrentIndex(current);
}

// Builds at once whatever the slices have not reached yet. It neither stops the chain nor runs the
// queued steps: BuildNextPendingPart still works through those, then finds the parts built and
// ends.
void MdiFormLintor::BuildPendingParts() {
    FormStartUp->LoadWiringPictures();
    FormServices.Get();
    FormBert.Get();
    BuildIncomingForms();
}

void MdiFormLintor::BuildIncomingForms() {
    // Only empty slots are filled, so repeated calls are harmless and forms already in use are
    // kept.
    for (auto& form : IncomingForms)
        if (!form) form = std::make_unique<FormIncomming>(this);
}

// Steps run in the order they were queued. Before the window is first shown they are only stored;
// event() starts the chain at the show. partChainRunning_ keeps a second chain from starting
// beside one that is under way.
void MdiFormLintor::RunInOwnSlice(std::function<void()> step) {
    ownSliceSteps_.push_back(std::move(step));
    // Before the show the chain starts with it; after its end it starts again.
    if (pagesScheduled_ && !partChainRunning_) {
        partChainRunning_ = true;
        QTimer::singleShot(kPartBuildGapMs, this, &MdiFormLintor::BuildNextPendingPart);
    }
}

void MdiFormLintor::BuildNextPendingPart() {
    // One step or part per slice, with the event loop free between them.
    if (!ownSliceSteps_.empty()) {
        // The step is taken out of the queue before it runs, so it may itself call RunInOwnSlice.
        // The new step joins the back of the queue, and as partChainRunning_ is still true the
        // running chain picks it up.
        const std::function<void()> step = std::move(ownSliceSteps_.front());
        ownSliceSteps_.pop_front();
        step();
    } else if (!FormStartUp->WiringPicturesLoaded())
        FormStartUp->LoadWiringPictures();
    else if (FormServices.Built() == nullptr)
        FormServices.Get();
    else if (FormBert.Built() == nullptr)
        FormBert.Get();
    else {
        // Reached only with no step queued and the other parts built. Clearing the flag lets a
        // later RunInOwnSlice start the chain afresh.
        BuildIncomingForms();
        partChainRunning_ = false;
        return;
    }
    // Armed only after the step or part has finished, so two slices of the chain cannot overlap
    // even if a step pumps events.
    QTimer::singleShot(kPartBuildGapMs, this, &MdiFormLintor::BuildNextPendingPart);
}

// Only Auto Test and Print are connected here; MainWindowLife connects New and Exit.
void MdiFormLintor::BuildMenus() {
    QMenuBar* bar = menuBar();
    MnuAuto = bar->addAction("   &Auto Test");
    MnuNew = bar->addAction("   &New");
    MnuReview = bar->addAction("   &Review File");
    MnuTool = bar->addAction("    &Toolbar Hide  ");
    MnuPrint = bar->addAction("   &Print");
    MnuExit = bar->addAction("   &Exit");
    // The toolbar strip shows at start, the menus do not.
    for (QAction* menu : {MnuAuto, MnuNew, MnuReview, MnuTool, MnuPrint, MnuExit}) menu->setVisible(false);
    connect(MnuAuto, &QAction::triggered, this, [this] { run_.ClickMnuAuto(); });
    connect(MnuPrint, &QAction::triggered, this, [this] { MnuPrint_click(); });
}

void MdiFormLintor::ClickAutoTestButton() {
    const report::LinePage& line = pages_.line;
    // A number made only of blanks counts as missing. The Auto Test menu action calls
    // run_.ClickMnuAuto() directly and does not pass this check.
    if (TrimBlanks(line.b1Number).empty() || TrimBlanks(line.b2Number).empty()) {
        ShowTableMessage(messages_, kMessageNumbersMissing, kButtonSetOk, this);
        return;
    }
    run_.ClickMnuAuto();
    if (run_.hooks.setserviceenables) run_.hooks.setserviceenables();
}

bool MdiFormLintor::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < kStatusFrameCount; ++i) {
        QGroupBox* frame = statusStrip.Frame2[i];
        if (watched != frame) continue;
        if (event->type() == QEvent::MouseMove) {
            const int y = static_cast<QMouseEvent*>(event)->pos().y();
            // Only the strip at the top of the frame, where its caption is, offers help. The
            // pointer position is in pixels and the limit in twips, so the position is converted
            // first.
            if (y * kTwipsPerPixel < kStatusCaptionStripTwips) {
                const std::string& tip = tables_.FrameTips[static_cast<std::size_t>(i + kStatusFrameTipOffset)];
                frame->setToolTip(QString::fromStdString(tip) + report::kHelpSuffix);
                frame->setCursor(HelpCursor());
            } else {
                frame->setToolTip("");
                frame->unsetCursor();
            }
        } else if (event->type() == QEvent::MouseButtonRelease && ShowsHelpCursor(frame)) {
            // A click opens help only while the frame shows the help cursor, which the move branch
            // sets over the caption strip and removes below it.
            openHelpRef(kStatusFrameHelp[i]);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Gives run_ its way to the window: it calls these hooks and does not touch the widgets itself.
// LoadPage comes last, when the hooks and the page runs are in place.
void MdiFormLintor::WireRunControl() {
    RunHooks& h = run_.hooks;
    h.message = [this](int entry, int style) { return ShowTableMessage(messages_, entry, style, this); };
    h.breakAndWait = [this] {
        WaitRequest breakWait{DVLC_BREAK};
        // The break is sent from inside the wait, after the wait has been set up, so its answer
        // cannot come before anyone is looking for it.
        WaitForJob(breakWait, [this] { dll_.Dll().Break(); });
    };
    h.showFormAuto = [this] { ShowFormAuto(); };
    h.pumpOnce = [] { QCoreApplication::processEvents(); };
    h.restoreWindow = [this] {
        if (isMinimized()) showNormal();
    };
    h.runEnded = [this] {
        if (isMinimized()) showNormal();
        QApplication::beep();
    };
    h.storeHistory = [](const NumberHistory& history) {
        auto settings = UserSettings();
        StoreNumberHistory(settings, history);
    };
    // The line page stores numbers through the same function as the run control, so both write the
    // history in one way.
    FormStartUp->storeHistory = h.storeHistory;
    h.selectFirstLineTab = [this] { FormStartUp->SSTab1->setCurrentIndex(0); };
    h.showReportMessage = [this](const report::Message& m) {
        ShowMessage(QString::fromStdString(m.text), kButtonSetOk, QString::fromStdString(m.title), this);
    };
    h.changed = [this] { ShowRunState(); };
    pageRuns_ = std::make_unique<PageRuns>(*this);
    pageRuns_->Install();
    run_.LoadPage(kLinePage);
}

void MdiFormLintor::ShowFormAuto() {
    // Over the pages, inside the main window's frame.
    constexpr int kNarrowerTwips = 190, kLowerTwips = 550, kTopTwips = 390;
    BuildPendingParts();  // the dialog reads and writes every page
    FormAuto dialog(AutoTestContextOf(*this), this);
    const QRect main = frameGeometry();
    const int width = main.width() - kNarrowerTwips / kTwipsPerPixel;
    // Centred across the main window by halving the width difference, and set down from its top
    // edge. The twip constants are turned into pixels first.
    dialog.setGeometry(main.left() + (main.width() - width) / 2, main.top() + kTopTwips / kTwipsPerPixel, width,
                       main.height() - kLowerTwips / kTwipsPerPixel);
    // exec() runs its own event loop, so posted results and timers are still served while the
    // dialog is open.
    dialog.exec();
}

// Copies state to the widgets in one direction, so code that changes run_, pages_ or
// handler_.Status calls this afterwards to make the change visible.
void MdiFormLintor::ShowRunState() {
    ShowStripButton(runStrip.RunTest, run_.RunTest);
    ShowStripButton(runStrip.PreviousButton, run_.PreviousButton);
    ShowStripButton(runStrip.NextButton, run_.NextButton);
    for (int i = 0; i < kStatusFrameCount; ++i) statusStrip.Frame2[i]->setVisible(run_.statusFrameVisible[i]);
    for (int b = 0; b < kToolbarButtonCount; ++b)
        if (toolbar.BtnEnh1[b] != nullptr) toolbar.BtnEnh1[b]->setEnabled(run_.toolbarEnabled[b]);
    MnuAuto->setEnabled(run_.toolbarEnabled[kToolAuto]);
    const StatusNumbers& numbers = handler_.Status;
    // Labels are filled from index 1; Label1[0] is left as it is.
    statusStrip.Label1[1]->setText(QString::fromStdString(numbers.Called));
    statusStrip.Label1[2]->setText(QString::fromStdString(numbers.Connected));
    statusStrip.Label1[3]->setText(QString::fromStdString(numbers.Calling));
    // The page to show is built first, if it waits still.
    if (!run_.pagesHidden && run_.CurrentPage == kServicesPage) FormServices.Get();
    if (!run_.pagesHidden && run_.CurrentPage == kBertPage) FormBert.Get();
    PageHost->setCurrentIndex(run_.pagesHidden ? 0 : run_.CurrentPage);
    FormStartUp->ShowModel();
    FormStartUp->SetInputsEnabled(run_.lineInputsEnabled);
    // Built() gives null for a page still waiting, so a refresh does not force it to be built.
    // Such a page reads its model when it is wired.
    if (lintor::FormServices* page = FormServices.Built()) page->ShowModel();
    if (lintor::FormBert* page = FormBert.Built()) page->ShowModel();
    // Until SetMainCaption has been given a text, the title set in the constructor stays.
    if (!mainCaption_.isEmpty()) {
        const QString caption =
            QString::fromStdString(CaptionNamingReport(mainCaption_.toStdString(), run_.ShownReport()));
        if (caption != windowTitle()) setWindowTitle(caption);
    }
}

void MdiFormLintor::SetMainCaption(const QString& caption) {
    mainCaption_ = caption;
    ShowRunState();
}

void MdiFormLintor::ShowIncoming(int incomingIndex, const IncomingCall& call) {
    BuildIncomingForms();
    // The index counts from 1: call 1 uses IncomingForms[0]. It must lie between 1 and the number
    // of slots. A later call with the same index refills the same form.
    FormIncomming& form = *IncomingForms[static_cast<std::size_t>(incomingIndex - 1)];
    form.Fill(call);
    form.show();
    form.raise();
}

// The thread is stopped before the members are destroyed, because sink_ holds a bare pointer to
// this window as the target for results.
MdiFormLintor::~MdiFormLintor() { dll_.StopTestThread(); }

// postEvent may be called from another thread and takes ownership of the event, so it has to come
// from new. The event is marked before posting, since afterwards the window may already have
// handled and deleted it.
void MdiFormLintor::PostResult(void* context, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    auto* event = new ResultEvent(message, wParam, lParam);
    MarkEventPosted(event);
    QCoreApplication::postEvent(static_cast<MdiFormLintor*>(context), event);
}

bool MdiFormLintor::event(QEvent* e) {
    MarkEventReceived(e);
    if (e->type() == QEvent::Show && !pagesScheduled_) {
        // After the first paint; whatever the user does first finds every part built.
        pagesScheduled_ = true;
        new FirstInputWatch(this, [this] { BuildPendingParts(); });
        // Posted now, this runs after the events the show queued: the paint among them.
        partChainRunning_ = true;
        QTimer::singleShot(0, this, [this] {
            QTimer::singleShot(kPartBuildGapMs, this, &MdiFormLintor::BuildNextPendingPart);
        });
    }
    if (e->type() == ResultEvent::kType) {
        auto* result = static_cast<ResultEvent*>(e);
        if (result->message == RESULT_MESSAGE) OnResultMessage(result->lParam);
        // Results with another message number are consumed too, without being passed on.
        return true;
    }
    return QMainWindow::event(e);
}

void MdiFormLintor::OnResultMessage(std::intptr_t lParam) {
    // The handler is given a way to pump events, so a further result can arrive here before the
    // first call has returned.
    MessageStep step = handler_.Handle(lParam, [] { QCoreApplication::processEvents(); });
    if (step == MessageStep::Record && onRecord) onRecord(lParam);
}

void MdiFormLintor::TimeoutTimerTick() {
    // Stopped at the first tick, so the timer acts once per start. The flag is what ends the loops
    // in WaitForJob and delay.
    TimeoutTimer.stop();
    state_.WaitTimedOut = true;
}

WaitEnd MdiFormLintor::WaitForJob(const WaitRequest& r, const std::function<void()>& call) {
    const bool timed = r.timeLimitMs > 0;
    // Cleared before the call is made, so an old answer does not count but a new one, even if it
    // arrives during the call, does.
    if (r.clearLastJob) state_.LastJob = 0;
    if (timed) {
        TimeoutTimer.stop();
        TimeoutTimer.setInterval(GuiTime::Ms(r.timeLimitMs));
        // Reset after the timer is stopped and before it starts, so a limit that ran out in an
        // earlier wait cannot end this one.
        state_.WaitTimedOut = false;
        if (r.connectionSequence) state_.CancelConnect = false;
        TimeoutTimer.start();
    }
    // A failed open during this wait is a refusal, not a lost link.
    const bool portWait = r.connectionSequence && r.expectedJob == DVLC_OPEN_COMM_PORT;
    // The outer value is kept because waits can nest: a port wait inside another must not clear
    // the flag its outer wait still needs.
    const bool outerPortWait = state_.PortOpenWaiting;
    if (portWait) state_.PortOpenWaiting = true;
    const WaitScope waiting(state_);
    const AwaitedJob awaiting(state_, r.untilLineDetected ? DVLC_NONE : r.expectedJob);
    if (call) call();
    // Tested in the loop and once more after it. The loop sleeps until an event arrives, so
    // whatever changes one of the tested flags must do so in an event handler or wake the loop; a
    // flag set silently from another thread would go unnoticed until the next event.
    auto answered = [&] { return r.untilLineDetected ? state_.LineDetected : state_.LastJob == r.expectedJob; };
    // The test comes before the first pump: an answer already in LastJob ends the wait at once.
    while (!answered() && !state_.AbortAll && !(timed && state_.WaitTimedOut) &&
           !(r.connectionSequence && state_.CancelConnect) && !(r.endOnStopTest && state_.StopTest))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (portWait) state_.PortOpenWaiting = outerPortWait;
    // An abort outranks an answer: if both came in the same pump, the caller is told Aborted.
    if (state_.AbortAll) return WaitEnd::Aborted;
    // Only a timed wait owns the timer; an untimed one nested in a timed
    // wait leaves the outer limit running.
    if (timed) TimeoutTimer.stop();
    // Tested before the time limit, so an answer that arrives together with the timeout still
    // counts as Answered.
    if (answered()) return WaitEnd::Answered;
    if (timed && state_.WaitTimedOut) return WaitEnd::TimedOut;
    if (r.connectionSequence && state_.CancelConnect) return WaitEnd::Cancelled;
    // Abort, answer, timeout and cancel are ruled out by now, which leaves StopTest as the reason
    // the loop ended.
    return WaitEnd::Stopped;
}

// Waits with the event loop running, on the same timer and flag as WaitForJob. Zero or less
// returns at once without handling events. StopTest or AbortAll cuts the wait short, and if either
// is already set there is no wait. The caller is not told which happened and has to look at the
// flags itself.
void MdiFormLintor::delay(int ms) {
    if (ms <= 0) return;
    TimeoutTimer.stop();
    TimeoutTimer.setInterval(GuiTime::Ms(ms));
    state_.WaitTimedOut = false;
    TimeoutTimer.start();
    const WaitScope waiting(state_);
    while (!state_.WaitTimedOut && !state_.StopTest && !state_.AbortAll)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Needed when a flag ended the wait early; otherwise the timer would still tick and set
    // WaitTimedOut later.
    TimeoutTimer.stop();
}

}  // namespace lintor
