#pragma once
// An event-loop latency probe: a timer that records how late it fires. The
// lateness of a tick is how long the GUI thread was away from its event
// loop; it is booked to the step named when the tick comes. Beside it the
// probe keeps the GUI thread's own processor time over the same stretch:
// on a loaded machine lateness also holds the time the thread waited to be
// scheduled, its busy time is the work it did.
#include <time.h>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace lintor::testing {

class LatencyProbe {
public:
    static constexpr int kTickMs = 5;

    LatencyProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start(const QString& step) {
        Step(step);
        clock_.start();
        last_ = 0;
        lastBusy_ = ThreadBusyMs();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    // The step that the next ticks belong to.
    void Step(const QString& step) { step_ = step; }
    // Names the step at each tick instead, while set (a run that moves from
    // page to page by itself).
    std::function<QString()> stepOfTick;

    struct Worst {
        QString step;
        qint64 lateMs = 0;  // the longest time away from the event loop
        qint64 busyMs = 0;  // the thread's processor time in that stretch or a longer one
    };
    // The worst of each step, in the order the steps came.
    const std::vector<Worst>& WorstOfSteps() const { return worst_; }

private:
    static qint64 ThreadBusyMs() {
        constexpr qint64 kNsPerMs = 1000000, kMsPerS = 1000;
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * kMsPerS + t.tv_nsec / kNsPerMs;
    }

    void Tick() {
        const qint64 now = clock_.elapsed(), busy = ThreadBusyMs();
        const qint64 late = std::max<qint64>(0, now - last_ - kTickMs);
        const qint64 busyNow = busy - lastBusy_;
        last_ = now;
        lastBusy_ = busy;
        const QString step = stepOfTick ? stepOfTick() : step_;
        auto it = std::find_if(worst_.begin(), worst_.end(), [&](const Worst& w) { return w.step == step; });
        if (it == worst_.end()) it = worst_.insert(worst_.end(), Worst{step});
        it->lateMs = std::max(it->lateMs, late);
        it->busyMs = std::max(it->busyMs, busyNow);
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastBusy_ = 0;
    QString step_;
    std::vector<Worst> worst_;
};

}  // namespace lintor::testing
