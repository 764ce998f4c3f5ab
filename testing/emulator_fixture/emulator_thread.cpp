/*
 * Runs one loop on a thread and ends it through a flag and an eventfd. Stop sets the flag before
 * it wakes the loop, so the woken loop finds it set. A loop that returns by itself still counts as
 * running until Stop has joined it.
 */
#include "testing/emulator_fixture/emulator_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace emulator_fixture {

EmulatorThread::EmulatorThread() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!wake_.IsOpen()) throw std::runtime_error("no wake-up descriptor");
}

EmulatorThread::~EmulatorThread() { Stop(); }

bool EmulatorThread::Start(std::function<void()> loop) {
    std::lock_guard lock(mutex_);
    if (running_) return false;
    stop_ = false;
    running_ = true;
    thread_ = std::thread(std::move(loop));
    return true;
}

void EmulatorThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        stop_ = true;
    }
    Wake();
    // Joined without holding the mutex, because the loop may call Running or OnLoopThread, which
    // take it.
    thread_.join();
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool EmulatorThread::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool EmulatorThread::OnLoopThread() const {
    std::lock_guard lock(mutex_);
    return thread_.get_id() == std::this_thread::get_id();
}

void EmulatorThread::Wake() const {
    const std::uint64_t one = 1;
    (void)!::write(wake_.Get(), &one, sizeof one);
}

void EmulatorThread::TakeWakeUps() const {
    std::uint64_t count = 0;
    (void)!::read(wake_.Get(), &count, sizeof count);
}

}  // namespace emulator_fixture
