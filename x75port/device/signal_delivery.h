#pragma once
// What the device does with the tester's signals once layer 3 has them:
// dates them, maps their source ids, keeps the identification, turns them
// into SignalRecords and hands them to the dispatcher; and the device's own
// signals: trace texts and the link status.
//
// A device signal as the tester sends it:
//   trace kind:       code, sub, uint16 LE length L (bytes after these 4),
//                     uint32 BE tick (10 ms; 0xFFFFFFFF none), L - 4 data bytes
//   measurement kind: code, sub, uint16 LE length L, L data bytes
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "x75port/device/callback_dispatcher.h"
#include "x75port/device/saved_signals.h"
#include "x75port/device/trace_time.h"
#include "x75port/l3/signal_header.h"

namespace x75 {

class SignalDelivery {
public:
    static constexpr std::size_t kTraceHeaderSize = kTraceSignalHeaderSize;
    static constexpr std::size_t kMeasurementHeaderSize = kMeasurementSignalHeaderSize;
    static constexpr std::size_t kMaxTraceText = 2028;

    SignalDelivery(std::uint8_t port, platform::Clock& clock, std::uint32_t traceMask);

    // Callbacks start with Attach and end with Detach (which waits for a running one).
    void Attach(const DeviceCallbacks& callbacks);
    void Detach();
    // Waits (real time, at most `ms`) until every delivered record has been handed over.
    bool WaitDelivered(std::uint32_t ms);

    std::uint32_t TraceMask() const { return traceMask_; }
    // A text reaches the caller when (level & mask) == level.
    bool WantsTrace(std::uint32_t level) const { return (level & traceMask_) == level; }
    void Trace(std::uint32_t level, const char* text);
    // Formats only when the level is wanted.
    void Tracef(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void OnReceiveTrace(std::span<const std::uint8_t> signal);
    void OnReceiveMeasProt(std::span<const std::uint8_t> signal);
    // The tester's clock (0xF0): never delivered.
    void OnDeviceTime(std::span<const std::uint8_t> signal);
    // The source-id map (0xF6): true when taken (first data byte 0), else deliver it.
    bool OnSourceIdMap(std::span<const std::uint8_t> signal);
    // The link was released: saved copies and the source-id map are forgotten.
    void OnRelease();

    // Sends PC_LINK_STATUS_I unless `force` is false and the status is unchanged.
    void SendLineStatus(bool framesOk, bool force, bool layer3Connected, std::uint32_t baud);

    bool GetSavedSignal(std::uint8_t code, std::span<std::uint8_t> buffer) const {
        return saved_.Copy(code, buffer);
    }

private:
    void Deliver(CallbackDispatcher::Kind kind, std::vector<std::uint8_t> record);
    static void WriteHeader(std::vector<std::uint8_t>& record, DeviceIdValue id, const PackedTime& time,
                            std::uint8_t code, std::uint16_t length);

    const std::uint8_t port_;
    const std::uint32_t traceMask_;
    CSavedSignalList saved_;

    // Traces come from any thread, signals from whichever thread runs the
    // stack: one lock keeps the clock, the map and the status consistent.
    // It is never held while a callback runs (the dispatcher runs them).
    mutable std::recursive_mutex lock_;
    DeviceIdValue deviceId_;
    CTraceTime time_;
    std::vector<std::uint8_t> sourceIdMap_;
    std::optional<std::uint32_t> lastStatus_;
    std::shared_ptr<CallbackDispatcher> dispatcher_;
};

}  // namespace x75
