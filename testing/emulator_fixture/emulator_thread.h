#pragma once
// The thread of an emulator: Start runs its loop on a thread of its own, Stop
// asks the loop to end, wakes it and joins it. The loop waits on WakeFd()
// beside its line, takes the wake-ups with TakeWakeUps() and ends when
// StopAsked() says so.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/unique_fd.h"

namespace emulator_fixture {

class EmulatorThread {
public:
    EmulatorThread();  // throws std::runtime_error without a wake-up descriptor
    ~EmulatorThread();
    EmulatorThread(const EmulatorThread&) = delete;
    EmulatorThread& operator=(const EmulatorThread&) = delete;

    // Runs `loop` unless it runs already; false then.
    bool Start(std::function<void()> loop);
    // Returns once the loop has ended; at once when none runs.
    void Stop();
    bool Running() const;
    // True when called on the loop's own thread.
    bool OnLoopThread() const;

    bool StopAsked() const { return stop_.load(); }
    int WakeFd() const { return wake_.Get(); }
    // Makes the loop's wait end early (from any thread).
    void Wake() const;
    // Takes the wake-ups that came, so that the next wait waits again.
    void TakeWakeUps() const;

private:
    platform::UniqueFd wake_;
    mutable std::mutex mutex_;
    std::thread thread_;
    bool running_ = false;
    std::atomic<bool> stop_{false};
};

}  // namespace emulator_fixture
