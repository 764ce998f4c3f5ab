#pragma once
// Hands a device's signals to the caller's two callbacks on a thread of its
// own, one at a time and in the order they arrived, while no lock of the
// link is held: a callback may send signals itself, and the threads that run
// the protocol stack never wait for the caller.
//
// Close() is the fence for the caller: once it returns no callback runs or
// starts, and what was still queued is dropped. It waits for a callback that
// is running, so a callback for a device being closed must return promptly.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "x75port/x75port.h"

namespace x75 {

struct DeviceCallbacks {
    std::uintptr_t userData = 0;
    DeviceIdValue id = 0;
    SignalCallback trace = nullptr;        // every signal but the measurement ones
    SignalCallback measurement = nullptr;  // 0xFD and 0xFE
};

class CallbackDispatcher {
public:
    enum class Kind { Trace, Measurement };

    explicit CallbackDispatcher(const DeviceCallbacks& callbacks);
    ~CallbackDispatcher();
    CallbackDispatcher(const CallbackDispatcher&) = delete;
    CallbackDispatcher& operator=(const CallbackDispatcher&) = delete;

    // Queues the whole record (header and data). Dropped after Close().
    void Deliver(Kind kind, std::vector<std::uint8_t> record);
    void Close();

    // Waits (at most `ms`, real time) until everything queued has been handed over.
    bool WaitIdle(std::uint32_t ms) const;
    bool OnDispatchThread() const;

private:
    struct Item {
        Kind kind;
        std::vector<std::uint8_t> record;
    };
    // Shared with the thread, so a callback may close its own device: the
    // thread then outlives the dispatcher and ends after that callback.
    struct State {
        DeviceCallbacks callbacks;
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::deque<Item> queue;
        bool closed = false;
        bool busy = false;
    };

    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace x75
