/*
 * Gives tests a callback pair that copies each record into a list. For hands out the two static
 * functions with the object's address as user value; both end in Record, which runs the optional
 * hook and then stores the copy under the mutex. Tests wait with WaitFor and collect with Take.
 */
#pragma once
// Callbacks that record every SignalRecord they receive.
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "x75port/device/callback_dispatcher.h"

namespace x75::testing {

struct Received {
    bool measurement;
    DeviceIdValue callbackId;
    SignalRecord header;
    std::vector<std::uint8_t> data;
    // Leaves out the last data byte, the zero that ends a trace text; empty data gives an empty
    // string.
    std::string Text() const { return std::string(data.begin(), data.end() - (data.empty() ? 0 : 1)); }
};

class RecordingCallbacks {
public:
    // The address of this object travels as the user value, so it must not move or die while
    // callbacks can still come.
    DeviceCallbacks For(DeviceIdValue id) {
        return DeviceCallbacks{reinterpret_cast<std::uintptr_t>(this), id, &OnTrace, &OnMeasurement};
    }
    // Empties the list, so a later WaitFor counts only records that arrive after this call.
    std::vector<Received> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(received_, {});
    }
    // Waits for at least n stored records and leaves them in place; false means the time ran out.
    bool WaitFor(std::size_t n, int ms = 2000) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return received_.size() >= n; });
    }
    // Called before the record is stored and without the mutex, so it may block or call Take. Set
    // it before records can arrive, since no lock guards it.
    std::function<void(const Received&)> during;  // runs inside the callback

private:
    static std::int32_t Record(std::uintptr_t user, DeviceIdValue id, const SignalRecord* r, bool meas) {
        auto* self = reinterpret_cast<RecordingCallbacks*>(user);
        Received got{meas, id, *r, {}};
        // The data follow the header directly in memory; length says how many bytes may be read
        // there.
        const auto* data = reinterpret_cast<const std::uint8_t*>(r) + X75_SIGNAL_HEADER_SIZE;
        got.data.assign(data, data + r->length);
        if (self->during) self->during(got);
        // Notified under the lock, so a test that saw the record may destroy us.
        std::lock_guard lock(self->mutex_);
        self->received_.push_back(std::move(got));
        self->cv_.notify_all();
        return 1;
    }
    static std::int32_t OnTrace(std::uintptr_t u, DeviceIdValue id, const SignalRecord* r) { return Record(u, id, r, false); }
    static std::int32_t OnMeasurement(std::uintptr_t u, DeviceIdValue id, const SignalRecord* r) {
        return Record(u, id, r, true);
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Received> received_;
};

}  // namespace x75::testing
