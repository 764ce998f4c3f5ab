#pragma once
// A link library stand-in for connection tests: it lists the ports a test
// names, records every signal sent, and lets the test deliver SignalRecords
// to the two callbacks, from any thread. Like the real link, CloseDevice
// waits for a running callback and no callback starts after it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "devlink/connection/link.h"

namespace devlink::testing {

struct SentSignal {
    DeviceIdValue id;
    std::uint8_t code;
    std::vector<std::uint8_t> data;
};

class FakeLink final : public Link {
public:
    // Ports GetDevices lists, in this order.
    void SetPorts(std::vector<std::uint8_t> ports) { ports_ = std::move(ports); }
    // CreateDevice fails for these ports.
    void RefusePort(std::uint8_t port) { refused_.push_back(port); }
    // What SndSignal answers (1 sent, 0 not).
    void SetSendResult(std::int32_t result) { sendResult_ = result; }
    // Runs inside SndSignal, after the signal is recorded, on the sender's thread.
    void OnSend(std::function<void(const SentSignal&)> hook) { onSend_ = std::move(hook); }
    void SetSavedSignal(std::vector<std::uint8_t> record) { saved_ = std::move(record); }

    std::uint32_t GetDevices(void* buffer, std::uint32_t count) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::uint32_t written = 0;
        for (std::uint8_t port : ports_) {
            if (written == count) break;
            const DeviceIdValue id = MakeDeviceId(port);
            std::memcpy(out + written * recordSize, &id, sizeof id);
            ++written;
        }
        return written;
    }

    std::int32_t CreateDevice(DeviceIdValue id, std::uintptr_t user, SignalCallback trace,
                              SignalCallback measurement) override {
        const std::uint8_t port = DeviceIdPort(id);
        createAttempts.push_back(port);
        for (std::uint8_t refused : refused_)
            if (refused == port) return 0;
        {
            std::scoped_lock lock(mutex_);
            device_ = Device{id, user, trace, measurement, true};
        }
        return port;
    }

    std::int32_t CloseDevice(DeviceIdValue id) override {
        std::unique_lock lock(mutex_);
        closed.push_back(id);
        if (!device_ || !device_->open) return 0;
        device_->open = false;
        idle_.wait(lock, [this] { return active_ == 0; });
        return 1;
    }

    std::uint32_t Version() override { return ++versionCalls, kOldLinkVersion; }

    std::int32_t GetSavedSignal(DeviceIdValue, std::int32_t code, std::uint8_t* buffer, std::int32_t size) override {
        if (!saved_ || code != PC_DEVICE_INFO_I || static_cast<std::int32_t>(saved_->size()) > size) return 0;
        std::memcpy(buffer, saved_->data(), saved_->size());
        return 1;
    }

    std::int32_t SndSignal(const SignalRecord* record) override {
        SentSignal sent{record->deviceId, record->code,
                        std::vector<std::uint8_t>(SignalData(record), SignalData(record) + record->length)};
        {
            std::scoped_lock lock(mutex_);
            sent_.push_back(sent);
        }
        if (onSend_) onSend_(sent);
        return sendResult_;
    }

    std::vector<SentSignal> Sent() const {
        std::scoped_lock lock(mutex_);
        return sent_;
    }
    void ClearSent() {
        std::scoped_lock lock(mutex_);
        sent_.clear();
    }
    // Waits (in real time) until a delivery is inside a callback.
    bool WaitForDelivery(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return started_.wait_for(lock, limit, [this] { return active_ > 0; });
    }
    bool DeviceOpen() const {
        std::scoped_lock lock(mutex_);
        return device_ && device_->open;
    }

    // Delivers one signal of the tester to the callback that takes its code;
    // false when no device is open. `id` defaults to the created device's.
    bool Deliver(std::uint8_t code, std::vector<std::uint8_t> data, std::optional<DeviceIdValue> id = {}) {
        Device device;
        {
            std::scoped_lock lock(mutex_);
            if (!device_ || !device_->open) return false;
            device = *device_;
            ++active_;
        }
        started_.notify_all();
        std::vector<std::uint8_t> record(X75_SIGNAL_HEADER_SIZE + data.size(), 0);
        const DeviceIdValue recordId = id.value_or(device.id);
        std::memcpy(record.data(), &recordId, sizeof recordId);
        record[16] = code;
        record[18] = static_cast<std::uint8_t>(data.size());
        record[19] = static_cast<std::uint8_t>(data.size() >> 8);
        if (!data.empty()) std::memcpy(record.data() + X75_SIGNAL_HEADER_SIZE, data.data(), data.size());
        const bool measurement = code == PC_MEASURE_PROTOCOL || code == PC_MEASURE_PROTOCOL_CF_STATUS;
        const SignalCallback callback = measurement ? device.measurement : device.trace;
        callback(device.user, device.id, reinterpret_cast<const SignalRecord*>(record.data()));
        {
            std::scoped_lock lock(mutex_);
            --active_;
        }
        idle_.notify_all();
        return true;
    }

    std::size_t recordSize = 12;
    std::vector<std::uint8_t> createAttempts;
    int versionCalls = 0;
    static constexpr std::uint32_t kOldLinkVersion = 0x0002000B;
    std::vector<DeviceIdValue> closed;

private:
    struct Device {
        DeviceIdValue id;
        std::uintptr_t user;
        SignalCallback trace;
        SignalCallback measurement;
        bool open;
    };

    std::vector<std::uint8_t> ports_;
    std::vector<std::uint8_t> refused_;
    std::int32_t sendResult_ = 1;
    std::function<void(const SentSignal&)> onSend_;
    std::optional<std::vector<std::uint8_t>> saved_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::condition_variable started_;
    std::optional<Device> device_;
    int active_ = 0;
    std::vector<SentSignal> sent_;
};

// Signal data of the tester, built from the wire format.
inline std::vector<std::uint8_t> LinkStatusData(std::uint32_t status) {
    return {0xFF, 1, 0, 0, 0, static_cast<std::uint8_t>(status), 0, 0, 0, 0x00, 0x4B, 0, 0};
}

inline std::vector<std::uint8_t> IdentificationData(std::uint16_t deviceType) {
    std::vector<std::uint8_t> data(80, 0);
    data[2] = 0x39;  // serial 12345
    data[3] = 0x30;
    data[12] = 2;    // software 2.7.11
    data[14] = 7;
    data[18] = 11;
    data[16] = static_cast<std::uint8_t>(deviceType);
    data[17] = static_cast<std::uint8_t>(deviceType >> 8);
    data[33] = 1;    // hardware 1.2.3.4
    data[34] = 2;
    data[35] = 3;
    data[36] = 4;
    return data;
}

inline std::vector<std::uint8_t> VersionReply(std::uint8_t version) { return {0, 6, version, 0}; }

// A reply of class `replyClass` with `body` from its sequence byte on.
inline std::vector<std::uint8_t> Reply(std::uint8_t replyClass, std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> data{0, replyClass, 0, 0};
    data.insert(data.end(), body.begin(), body.end());
    return data;
}

}  // namespace devlink::testing
