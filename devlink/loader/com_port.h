#pragma once
// The loader's serial port: the raw COM port (no framing) joined to the
// loader's event interface. Received bytes go to the sink as kEventReceived
// in pieces of at most kPieceSize bytes, a lost line as kEventLineLost;
// kEventSend writes bytes and kEventSetBaud changes the rate. This revision of the port keeps no port
// log and no I/O statistic, and its stop sets the PC's side back to 9600 Bd.
//
// Threads: ProcessData, and through it the whole path of received bytes into
// the device loader, runs on the port's thread; kEventSend and kEventSetBaud
// come from whichever thread runs the device loader's handler.
#include <array>
#include <atomic>
#include <cstdint>

#include "devlink/loader/event_client.h"
#include "platform/clock.h"
#include "x75port/serial/serial_thread.h"

namespace devlink::loader {

class CKZComPort : public x75::CSerialThread, public CKZEventClient {
public:
    static constexpr std::size_t kPieceSize = 4096;

    // resetOnStop: the stop sets the PC's side back to 9600 Bd (not in the older generation's build).
    explicit CKZComPort(platform::Clock& clock = platform::Clock::Default(), bool resetOnStop = true);
    ~CKZComPort() override;

    // Where received bytes and trace texts go; set before Open.
    void SetSink(CKZEventClient* sink) { sink_.store(sink); }

    std::int32_t OnStringEvent(std::int32_t category, const char* text) override;
    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) override;

    void IoStatistic() override {}

protected:
    void ProcessData() override;
    // The line is gone: the sink hears of it and the device is let go.
    void OnLineLost() override;
    void DoErrorHandling(int code) override;
    void Trace(std::uint32_t level, const char* text) override;

private:
    std::atomic<CKZEventClient*> sink_{nullptr};
    std::array<std::uint8_t, kPieceSize> piece_{};
};

// The port settings of the loader's port.
const x75::Profile& LoaderPortProfile(bool resetOnStop = true);

}  // namespace devlink::loader
