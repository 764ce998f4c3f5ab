/*
 * Hands out a MessageSink whose context is the window object itself. Posting goes through that
 * pointer back to the object and appends under the mutex, which the queries take too, so messages
 * may arrive from another thread. Nothing here blocks until a message comes; a waiting test has to
 * ask repeatedly.
 */
#pragma once
// A MessageSink in a program's window's place: it keeps every posted
// (wParam, lParam) in order and lets a test wait for one.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/message_sink.h"

namespace loader_test {

class RecordingWindow {
public:
    struct Message {
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool operator==(const Message&) const = default;
    };

    const MessageSink* Sink() const { return &sink_; }

    std::vector<Message> Messages() const {
        std::lock_guard g(mutex_);
        return messages_;
    }
    std::vector<std::uintptr_t> Codes() const {
        std::lock_guard g(mutex_);
        std::vector<std::uintptr_t> codes;
        for (const Message& m : messages_) codes.push_back(m.wParam);
        return codes;
    }
    bool Seen(std::uintptr_t wParam) const {
        std::lock_guard g(mutex_);
        for (const Message& m : messages_)
            if (m.wParam == wParam) return true;
        return false;
    }
    void Clear() {
        std::lock_guard g(mutex_);
        messages_.clear();
    }

private:
    // Static, so that it fits a plain function pointer. The unnamed message number is dropped.
    static void Post(void* context, std::uint32_t, std::uintptr_t wParam, std::intptr_t lParam) {
        auto* self = static_cast<RecordingWindow*>(context);
        std::lock_guard g(self->mutex_);
        self->messages_.push_back({wParam, lParam});
    }

    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    // Holds this object's address; the mutex member rules out copying and moving, so the address
    // stays right.
    MessageSink sink_{this, &RecordingWindow::Post};
};

}  // namespace loader_test
