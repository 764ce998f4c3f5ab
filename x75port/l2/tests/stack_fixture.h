#pragma once
// Layers 2 and 3 of a device without a port: CX75L2Prot with instance 1
// replaced by a recorder of the frames layer 2 sends, and the device's
// operations recorded. Frames from the tester go in with Receive().
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "x75port/l2/x75l2prot.h"

namespace x75::test {

using Bytes = std::vector<std::uint8_t>;

struct Delivered {
    std::uint8_t code;
    Bytes signal;  // from the code on
    bool measurement;
};

class TestStack : public CX75L2Prot {
public:
    explicit TestStack(const Profile& profile, platform::Clock& clock) : CX75L2Prot(profile, clock) {
        RegisterInstance(kSlotCodec, this, &TestStack::Codec, nullptr);
    }
    ~TestStack() override { StopTimerThread(); }

    // Timers fire on their own thread; tests move time with the ManualClock.
    void StartTimers() { StartTimerThread(); }

    // Called for each frame layer 2 sends, on the thread that runs the stack;
    // without it frames are kept for TakeSent().
    std::function<void(const Bytes&)> onFrame;

    // A received X.75 frame, handed to layer 2 as the codec does; false when no buffer was left.
    bool Receive(std::span<const std::uint8_t> frame) {
        MessageBuffer* b = GetBuffer(BufferUse::Ordinary);
        if (b == nullptr) return false;
        const std::size_t n = std::min<std::size_t>(frame.size(), b->capacity);
        if (n > 0) std::memcpy(b->payload, frame.data(), n);
        b->code = MSG_PDATA_I;
        b->msgClass = kClassCodec;
        b->length = static_cast<std::uint16_t>(n);
        Post(kSlotLayer2, b);
        return true;
    }

    std::vector<Bytes> TakeSent() {
        std::lock_guard lock(mutex_);
        return std::exchange(sent_, {});
    }
    std::vector<Delivered> TakeDelivered() {
        std::lock_guard lock(mutex_);
        return std::exchange(delivered_, {});
    }
    std::vector<std::uint32_t> Bauds() {
        std::lock_guard lock(mutex_);
        return bauds_;
    }
    int Releases() {
        std::lock_guard lock(mutex_);
        return releases_;
    }
    // Trace texts of a level, in order.
    std::vector<std::string> Traces(std::uint32_t level) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& [l, t] : traces_) {
            if (l == level) out.push_back(t);
        }
        return out;
    }
    void ClearTraces() {
        std::lock_guard lock(mutex_);
        traces_.clear();
    }
    L2Context& L2() { return const_cast<L2Context&>(Layer2()); }

    void Trace(std::uint32_t level, const char* text) override {
        std::lock_guard lock(mutex_);
        traces_.emplace_back(level, text);
    }
    int OnReceiveTrace(std::span<std::uint8_t> signal) override { return Deliver(signal, false); }
    int OnReceiveMeasProt(std::span<std::uint8_t> signal) override { return Deliver(signal, true); }
    int SetBaudRate(std::uint32_t baud) override {
        std::lock_guard lock(mutex_);
        bauds_.push_back(baud);
        return 1;
    }
    void OnRelease() override {
        std::lock_guard lock(mutex_);
        ++releases_;
    }

private:
    static void Codec(void* object, MessageBuffer* message, void*) {
        auto* self = static_cast<TestStack*>(object);
        if (message->code == MSG_PDATA_R) {
            Bytes frame(message->payload, message->payload + message->length);
            if (self->onFrame) {
                self->onFrame(frame);
            } else {
                std::lock_guard lock(self->mutex_);
                self->sent_.push_back(std::move(frame));
            }
        }
        self->FreeBuffer(message);
    }
    int Deliver(std::span<std::uint8_t> signal, bool measurement) {
        std::lock_guard lock(mutex_);
        delivered_.push_back({signal[0], Bytes(signal.begin(), signal.end()), measurement});
        return 1;
    }

    std::mutex mutex_;
    std::vector<Bytes> sent_;
    std::vector<Delivered> delivered_;
    std::vector<std::uint32_t> bauds_;
    int releases_ = 0;
    std::vector<std::pair<std::uint32_t, std::string>> traces_;
};

}  // namespace x75::test
