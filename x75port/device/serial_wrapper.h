#pragma once
// The device: one per open COM port. It owns the port with its I/O thread
// and frame codec on one side, and the protocol runtime carrying layers 2
// and 3 on the other, and joins them: the codec feeds the stack, the stack
// hands the tester's signals to SignalDelivery, which dates them and passes
// them to the caller's callbacks on the dispatcher's thread.
//
// A serial line that is gone is a lost link at once: the port's thread tells
// layer 3, which leaves the link, and the device reports status 2 (forced,
// so a caller hears of it whatever it heard last). The device stays dead
// until it is closed; a new one opens the port afresh.
#include <cstdint>
#include <memory>
#include <string>

#include "x75port/codec/codec_device.h"
#include "x75port/codec/new_serial_prot.h"
#include "x75port/device/host_options.h"
#include "x75port/device/signal_delivery.h"
#include "x75port/l2/x75l2prot.h"
#include "x75port/serial/serial_thread.h"

namespace x75 {

class CSerialWrapper final : public CSerialThread, private CodecDevice {
public:
    static constexpr std::uint32_t kCloseSettleMs = 10;

    // Options come from `commandLine` (the host program's, by default).
    CSerialWrapper(DeviceIdValue id, const Profile& profile, platform::Clock& clock = platform::Clock::Default(),
                   const std::string& commandLine = ReadHostCommandLine());
    ~CSerialWrapper() override;

    // Opens the port and reports the first link status; 0 when the port cannot be opened.
    int Start(std::uintptr_t userData, SignalCallback trace, SignalCallback measurement);
    // Releases the link, ends the callbacks and stops the port (the device can then be destroyed).
    void Close();

    int SndSig(const SignalRecord* record);
    bool GetSavedSignal(std::uint8_t code, std::span<std::uint8_t> buffer) const {
        return delivery_.GetSavedSignal(code, buffer);
    }
    void EnableTracing(bool enable);

    std::uint32_t TraceMask() const { return delivery_.TraceMask(); }
    std::uint8_t Layer3State() const { return stack_.Layer3State(); }
    // Waits (real time) until every record so far has been handed to the callbacks.
    bool WaitDelivered(std::uint32_t ms) { return delivery_.WaitDelivered(ms); }

private:
    CSerialWrapper(DeviceIdValue id, const Profile& profile, platform::Clock& clock, const HostOptions& options);

    // The protocol stack with the device's side of layer 3.
    class Stack final : public CX75L2Prot {
    public:
        Stack(CSerialWrapper& device, const Profile& profile, platform::Clock& clock)
            : CX75L2Prot(profile, clock), device_(device) {}
        void Trace(std::uint32_t level, const char* text) override { device_.delivery_.Trace(level, text); }
        bool WantsTrace(std::uint32_t level) const override { return device_.delivery_.WantsTrace(level); }
        int OnReceiveTrace(std::span<std::uint8_t> signal) override;
        int OnReceiveMeasProt(std::span<std::uint8_t> signal) override;
        int OnDeviceTime(std::span<std::uint8_t> signal) override;
        int OnSourceIdMap(std::span<std::uint8_t> signal) override;
        int SetBaudRate(std::uint32_t baud) override { return device_.SetBaudRate(baud); }
        void OnRelease() override { device_.delivery_.OnRelease(); }
        void OnLineLost() override { device_.SendLineStatus(true, true); }

    private:
        CSerialWrapper& device_;
    };

    // CSerialThread
    void ProcessData() override { codec_.ProcessData(); }
    void DoErrorHandling(int code) override;
    void OnLineLost() override { stack_.LineLost(); }
    // CSerialThread and CodecDevice
    void Trace(std::uint32_t level, const char* text) override { delivery_.Trace(level, text); }
    bool WantsTrace(std::uint32_t level) const override { return delivery_.WantsTrace(level); }
    // CodecDevice
    void OnReceiveTrace(std::uint8_t* signal, std::size_t size) override { delivery_.OnReceiveTrace({signal, size}); }
    void OnReceiveMeasProt(std::uint8_t* signal, std::size_t size) override {
        delivery_.OnReceiveMeasProt({signal, size});
    }
    void SendLineStatus(bool framesOk, bool force) override;

    int SetBaudRate(std::uint32_t baud);

    const DeviceIdValue id_;
    const std::uint8_t port_;
    const std::uint32_t divisor_;
    const std::uint32_t startBaud_;
    SignalDelivery delivery_;
    Stack stack_;
    CNewSerialProt codec_;
};

}  // namespace x75
