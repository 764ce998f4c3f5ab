/*
 * Moves finished records from the protocol threads to a worker thread through one queue under one
 * mutex. Deliver appends, Run takes from the front and calls out with the mutex released. One
 * condition variable announces new items, the end of a callback and closing alike, so waiters for
 * different things share it and each wake-up notifies them all.
 */
#include "x75port/device/callback_dispatcher.h"

#include <chrono>
#include <utility>

namespace x75 {

CallbackDispatcher::CallbackDispatcher(const DeviceCallbacks& callbacks) : state_(std::make_shared<State>()) {
    state_->callbacks = callbacks;
    thread_ = std::thread(&CallbackDispatcher::Run, state_);
}

CallbackDispatcher::~CallbackDispatcher() { Close(); }

bool CallbackDispatcher::OnDispatchThread() const { return thread_.get_id() == std::this_thread::get_id(); }

void CallbackDispatcher::Deliver(Kind kind, std::vector<std::uint8_t> record) {
    // The callback gets a bare pointer with no size, so a record must hold at least a full header.
    if (record.size() < X75_SIGNAL_HEADER_SIZE) return;
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->queue.push_back(Item{kind, std::move(record)});
    state_->changed.notify_all();
}

void CallbackDispatcher::Close() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        state_->queue.clear();
        state_->changed.notify_all();
    }
    if (!thread_.joinable()) return;
    // A thread cannot join itself, so this case has to be told apart first.
    if (OnDispatchThread()) {
        thread_.detach();  // closed from inside a callback: the thread ends when it returns
    } else {
        thread_.join();
    }
}

bool CallbackDispatcher::WaitIdle(std::uint32_t ms) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                    [&] { return state_->queue.empty() && !state_->busy; });
}

void CallbackDispatcher::Run(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->closed || !state->queue.empty(); });
        if (state->closed) return;
        Item item = std::move(state->queue.front());
        state->queue.pop_front();
        // Covers the time when the queue is already empty but the callback has not returned;
        // WaitIdle tests both.
        state->busy = true;
        const DeviceCallbacks cb = state->callbacks;
        lock.unlock();
        const SignalCallback fn = item.kind == Kind::Measurement ? cb.measurement : cb.trace;
        if (fn != nullptr) fn(cb.userData, cb.id, reinterpret_cast<const SignalRecord*>(item.record.data()));
        lock.lock();
        state->busy = false;
        state->changed.notify_all();
    }
}

}  // namespace x75
