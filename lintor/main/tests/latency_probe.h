#pragma once
// An event-loop latency probe: a timer that records how late it fires. The
// lateness of a tick is how long the GUI thread was away from its event
// loop; it is booked to the step named when the tick comes.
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
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    // The step that the next ticks belong to.
    void Step(const QString& step) { step_ = step; }
    // Names the step at each tick instead, while set (a run that moves from
    // page to page by itself).
    std::function<QString()> stepOfTick;

    // Worst lateness in ms of each step, in the order the steps came.
    const std::vector<std::pair<QString, qint64>>& Worst() const { return worst_; }
    qint64 WorstOverall() const {
        qint64 worst = 0;
        for (const auto& [step, ms] : worst_) worst = std::max(worst, ms);
        return worst;
    }

private:
    void Tick() {
        const qint64 now = clock_.elapsed();
        const qint64 late = std::max<qint64>(0, now - last_ - kTickMs);
        last_ = now;
        const QString step = stepOfTick ? stepOfTick() : step_;
        auto it = std::find_if(worst_.begin(), worst_.end(), [&](const auto& w) { return w.first == step; });
        if (it == worst_.end())
            worst_.emplace_back(step, late);
        else
            it->second = std::max(it->second, late);
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    QString step_;
    std::vector<std::pair<QString, qint64>> worst_;
};

}  // namespace lintor::testing
