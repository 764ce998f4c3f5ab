#include "lintor/main/mdi_form_lintor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMdiArea>

#include "devlink/devlink.h"
#include "lintor/common/gui_time.h"
#include "lintor/common/frmmsgbox.h"
#include "lintor/main/event_handover.h"
#include "lintor/main/form_incomming.h"

namespace lintor {

const QEvent::Type ResultEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {
constexpr int kInitialWidth = 1024;
constexpr int kInitialHeight = 740;
}  // namespace

MdiFormLintor::MdiFormLintor(Test_Dll& dll, QWidget* parent)
    : QMainWindow(parent), dll_(dll), handler_(state_, dll, pages_), sink_{this, &MdiFormLintor::PostResult} {
    setObjectName("MdiFormLintor");
    setWindowTitle("Lintor");
    resize(kInitialWidth, kInitialHeight);
    setCentralWidget(new QMdiArea(this));
    TimeoutTimer.setObjectName("TimeoutTimer");
    connect(&TimeoutTimer, &QTimer::timeout, this, &MdiFormLintor::TimeoutTimerTick);
    for (auto& form : IncomingForms) form = std::make_unique<FormIncomming>(this);
    handler_.hooks.showInvalid = [this](const std::string& prompt) {
        ShowMessage(QString::fromStdString(prompt), 0, QString(), this);
    };
    handler_.hooks.showIncoming = [this](int index, const IncomingCall& call) { ShowIncoming(index, call); };
    handler_.hooks.linkLost = [this] { LinkLost(); };
    handler_.hooks.dateTimeNow = [] {
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        return (locale.toString(now.date(), QLocale::ShortFormat) + " " +
                locale.toString(now.time(), QLocale::ShortFormat))
            .toStdString();
    };
}

void MdiFormLintor::SetReferenceData(const Defaults& limits, const ReferenceTables& tables) {
    handler_.SetReferenceData(limits, tables);
}

void MdiFormLintor::LinkLost() { ShowMessage(kLinkLostText, 0, kLinkLostTitle, this); }

void MdiFormLintor::ShowIncoming(int incomingIndex, const IncomingCall& call) {
    FormIncomming& form = *IncomingForms[static_cast<std::size_t>(incomingIndex - 1)];
    form.Fill(call);
    form.show();
    form.raise();
}

MdiFormLintor::~MdiFormLintor() { dll_.StopTestThread(); }

void MdiFormLintor::PostResult(void* context, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    auto* event = new ResultEvent(message, wParam, lParam);
    MarkEventPosted(event);
    QCoreApplication::postEvent(static_cast<MdiFormLintor*>(context), event);
}

bool MdiFormLintor::event(QEvent* e) {
    MarkEventReceived(e);
    if (e->type() == ResultEvent::kType) {
        auto* result = static_cast<ResultEvent*>(e);
        if (result->message == RESULT_MESSAGE) OnResultMessage(result->lParam);
        return true;
    }
    return QMainWindow::event(e);
}

void MdiFormLintor::OnResultMessage(std::intptr_t lParam) {
    MessageStep step = handler_.Handle(lParam, [] { QCoreApplication::processEvents(); });
    if (step == MessageStep::Record && onRecord) onRecord(lParam);
}

void MdiFormLintor::TimeoutTimerTick() {
    TimeoutTimer.stop();
    state_.WaitTimedOut = true;
}

WaitEnd MdiFormLintor::WaitForJob(const WaitRequest& r, const std::function<void()>& call) {
    const bool timed = r.timeLimitMs > 0;
    if (r.clearLastJob) state_.LastJob = 0;
    if (timed) {
        TimeoutTimer.stop();
        TimeoutTimer.setInterval(GuiTime::Ms(r.timeLimitMs));
        state_.WaitTimedOut = false;
        if (r.connectionSequence) state_.CancelConnect = false;
        TimeoutTimer.start();
    }
    // A failed open during this wait is a refusal, not a lost link.
    const bool portWait = r.connectionSequence && r.expectedJob == DVLC_OPEN_COMM_PORT;
    const bool outerPortWait = state_.PortOpenWaiting;
    if (portWait) state_.PortOpenWaiting = true;
    if (call) call();
    auto answered = [&] { return r.untilLineDetected ? state_.LineDetected : state_.LastJob == r.expectedJob; };
    // The test comes before the first pump: an answer already in LastJob ends the wait at once.
    while (!answered() && !state_.AbortAll && !(timed && state_.WaitTimedOut) &&
           !(r.connectionSequence && state_.CancelConnect) && !(r.endOnStopTest && state_.StopTest))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (portWait) state_.PortOpenWaiting = outerPortWait;
    if (state_.AbortAll) return WaitEnd::Aborted;
    // Only a timed wait owns the timer; an untimed one nested in a timed
    // wait leaves the outer limit running.
    if (timed) TimeoutTimer.stop();
    if (answered()) return WaitEnd::Answered;
    if (timed && state_.WaitTimedOut) return WaitEnd::TimedOut;
    if (r.connectionSequence && state_.CancelConnect) return WaitEnd::Cancelled;
    return WaitEnd::Stopped;
}

void MdiFormLintor::delay(int ms) {
    if (ms <= 0) return;
    TimeoutTimer.stop();
    TimeoutTimer.setInterval(GuiTime::Ms(ms));
    state_.WaitTimedOut = false;
    TimeoutTimer.start();
    while (!state_.WaitTimedOut && !state_.StopTest && !state_.AbortAll)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TimeoutTimer.stop();
}

}  // namespace lintor
