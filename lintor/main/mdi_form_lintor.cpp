#include "lintor/main/mdi_form_lintor.h"

#include <QCoreApplication>
#include <QMdiArea>

#include "devlink/devlink.h"
#include "lintor/common/gui_time.h"
#include "lintor/main/event_handover.h"

namespace lintor {

const QEvent::Type ResultEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {
constexpr int kInitialWidth = 1024;
constexpr int kInitialHeight = 740;
}  // namespace

MdiFormLintor::MdiFormLintor(Test_Dll& dll, QWidget* parent)
    : QMainWindow(parent), dll_(dll), sink_{this, &MdiFormLintor::PostResult} {
    setObjectName("MdiFormLintor");
    setWindowTitle("Lintor");
    resize(kInitialWidth, kInitialHeight);
    setCentralWidget(new QMdiArea(this));
    TimeoutTimer.setObjectName("TimeoutTimer");
    connect(&TimeoutTimer, &QTimer::timeout, this, &MdiFormLintor::TimeoutTimerTick);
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
    MessageStep step = HandleResultMessage(lParam, state_, dll_, [] { QCoreApplication::processEvents(); });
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
    if (call) call();
    auto answered = [&] { return r.untilLineDetected ? state_.LineDetected : state_.LastJob == r.expectedJob; };
    // The test comes before the first pump: an answer already in LastJob ends the wait at once.
    while (!answered() && !state_.AbortAll && !(timed && state_.WaitTimedOut) &&
           !(r.connectionSequence && state_.CancelConnect) && !(r.endOnStopTest && state_.StopTest))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
