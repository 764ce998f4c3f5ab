#pragma once
// Serial layer 3: protocol instance 3 of a device's runtime. Tracks whether
// the link is up, hands the tester's signals to the device by code, turns
// the caller's signals into data requests for layer 2, carries out the
// tester's baud change requests and falls back to the default rate one
// second after the link is lost. A serial line that is gone (LineLost) ends
// the link at once, for good: nothing is reconfigured on it any more.
//
// The device implements the operations at the bottom; they run inside the
// stack, on whichever thread runs it.
#include <atomic>
#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "x75port/l3/signal_header.h"
#include "x75port/profile.h"
#include "x75port/runtime/protocol_runtime.h"

namespace x75 {

class CSerLayer3 : public CWin32Protos {
public:
    enum State : std::uint8_t {
        kInitial = 0,
        kConnected = 2,
        kReleased = 4,
        kChangingBaud = 5,
    };

    static constexpr TimerKey kFallbackTimer = 0x31FF;
    static constexpr std::int32_t kFallbackSeconds = 1;
    static constexpr std::uint8_t kConfigureQueueLimit = 80;
    static constexpr std::uint8_t kResponseAddress = 1;
    // Buffers kept free beyond the runtime's reserve for what the tester sends;
    // a caller's signal is refused rather than let the pool run that low.
    static constexpr std::size_t kReceiveHeadroomBuffers = 16;
    static constexpr std::size_t kTraceSignalHeader = kTraceSignalHeaderSize;
    static constexpr std::size_t kMeasSignalHeader = kMeasurementSignalHeaderSize;
    static constexpr std::size_t kBaudRowOffset = kTraceSignalHeader + 1;  // the second data byte

    explicit CSerLayer3(const Profile& profile = kNewBuild, platform::Clock& clock = platform::Clock::Default());

    std::uint8_t Layer3State() const { return state_.load(); }
    // Whether a caller's signal would be taken now: the link is up, layer 2's
    // queue is not full and the pool keeps room for received frames.
    bool AcceptsSignals() const;
    // Queues a caller's signal for the tester and runs the stack on this
    // thread; 0 when it is refused (link down, queue full, too long).
    int SubmitSignal(std::uint8_t code, std::span<const std::uint8_t> data);
    // The serial line is gone: queues the news for layer 3 and runs the stack
    // on this thread. Layer 3 leaves the link, layer 2 winds down, and the
    // device hears of it through OnLineLost.
    void LineLost();

    void OnMessage(MessageBuffer* message);
    void ConfigureL2(std::uint8_t row);
    void DispatchSignal(MessageBuffer* message);

    // --- implemented by the device ---
    virtual int OnReceiveTrace(std::span<std::uint8_t> signal) { return 0; }
    virtual int OnReceiveMeasProt(std::span<std::uint8_t> signal) { return 0; }
    virtual int OnDeviceTime(std::span<std::uint8_t> signal) { return 0; }
    virtual int OnSourceIdMap(std::span<std::uint8_t> signal) { return 0; }
    // Reconfigures the port; 0 when that failed.
    virtual int SetBaudRate(std::uint32_t baud) { return 0; }
    virtual void OnRelease() {}
    // Layer 3 has left the link because the line is gone.
    virtual void OnLineLost() {}

private:
    static void Handler(void* object, MessageBuffer* message, void* data);
    void Released(MessageBuffer* message);
    void LeaveLostLine();
    void Connected(MessageBuffer* message);
    void ChangingBaud(MessageBuffer* message);
    void RequestBaudChange(std::span<std::uint8_t> signal);
    void PostToLayer2(std::uint8_t code);
    void RestartFallbackTimer();
    void ChangeBaudRate(std::uint8_t row);

    std::atomic<std::uint8_t> state_{kInitial};
    std::uint32_t requestedBaud_ = 0;
    std::uint8_t requestedRow_ = 0;
    bool passedOn_ = false;
    bool lineLost_ = false;
    std::atomic<bool> queueFull_{false};
};

}  // namespace x75
