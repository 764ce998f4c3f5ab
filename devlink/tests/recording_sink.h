#pragma once
// A MessageSink that keeps every message posted to it, from any thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/message_sink.h"

namespace devlink::testing {

struct PostedMessage {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    bool operator==(const PostedMessage&) const = default;
};

class RecordingSink {
public:
    RecordingSink() : sink_{this, &RecordingSink::Post} {}
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    const MessageSink* Sink() const { return &sink_; }

    // Runs inside each post, on the posting thread, after the message is kept.
    void OnPost(std::function<void(const PostedMessage&)> hook) { hook_ = std::move(hook); }

    std::vector<PostedMessage> Messages() const {
        std::scoped_lock lock(mutex_);
        return messages_;
    }

private:
    static void Post(void* context, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        auto* self = static_cast<RecordingSink*>(context);
        const PostedMessage posted{message, wParam, lParam};
        {
            std::scoped_lock lock(self->mutex_);
            self->messages_.push_back(posted);
        }
        if (self->hook_) self->hook_(posted);
    }

    MessageSink sink_;
    mutable std::mutex mutex_;
    std::vector<PostedMessage> messages_;
    std::function<void(const PostedMessage&)> hook_;
};

}  // namespace devlink::testing
