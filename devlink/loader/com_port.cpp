/*
 * Joins the serial thread to the loader's event interface: send and baud events become port calls,
 * while received bytes, a lost line and trace texts go out to the sink. The sink is loaded afresh
 * for each delivery, and without one the delivery is dropped.
 */
#include "devlink/loader/com_port.h"

#include <cstdio>

#include "x75port/runtime/trace_levels.h"

namespace devlink::loader {

namespace {

constexpr x75::Profile MakeLoaderPortProfile(bool resetOnStop) {
    x75::Profile p = x75::kNewBuild;
    p.resetTo9600OnStop = resetOnStop;
    p.traceMaxQueueSize = false;
    p.namedCommErrors = false;
    p.portLog = false;
    return p;
}

constexpr x75::Profile kLoaderPort = MakeLoaderPortProfile(true);
constexpr x75::Profile kOlderLoaderPort = MakeLoaderPortProfile(false);

}  // namespace

// Both profiles have static lifetime, so the reference stays valid for as long as a port uses it.
const x75::Profile& LoaderPortProfile(bool resetOnStop) { return resetOnStop ? kLoaderPort : kOlderLoaderPort; }

CKZComPort::CKZComPort(platform::Clock& clock, bool resetOnStop)
    : x75::CSerialThread(LoaderPortProfile(resetOnStop), clock) {}

// Stopped here because a base destructor would run after sink_ and piece_ are gone and could no
// longer reach this class's overrides.
CKZComPort::~CKZComPort() { Stop(false, true); }

std::int32_t CKZComPort::OnStringEvent(std::int32_t, const char*) { return kFailure; }

std::int32_t CKZComPort::OnEvent(std::int32_t code, std::int32_t length, void* data) {
    switch (code) {
        case kEventSend:
            return SetWriteBuffer(static_cast<const std::uint8_t*>(data), static_cast<std::uint16_t>(length)) ? 0
                                                                                                                : kFailure;
        case kEventSetBaud: {
            if (length < static_cast<std::int32_t>(sizeof(std::uint32_t)) || data == nullptr) return kFailure;
            return DoConfigCom(*static_cast<const std::uint32_t*>(data)) ? 0 : kFailure;
        }
        default: return kFailure;
    }
}

void CKZComPort::ProcessData() {
    // With 10,000 bytes waiting and none arriving meanwhile, the sink gets 4096, 4096 and 1808.
    std::size_t n = GetReadBufferSize();
    while (n != 0) {
        const std::size_t m = n < kPieceSize ? n : kPieceSize;
        if (!AccessReadBuffer(piece_.data(), m)) {
            Trace(x75::kTraceComEvents, "Fatal error CSerialWrapper::ProcessData(){AccessReadBuffer()}\n");
            CleanComPort(false);
            return;
        }
        // The next round overwrites piece_, so the sink must copy what it wants to keep.
        if (CKZEventClient* sink = sink_.load()) sink->OnEvent(kEventReceived, static_cast<std::int32_t>(m), piece_.data());
        n = ConsumeReadBuffer(m);
    }
}

void CKZComPort::OnLineLost() {
    // The sink is told first, before the device is let go.
    if (CKZEventClient* sink = sink_.load()) sink->OnEvent(kEventLineLost, 0, nullptr);
    CloseLostLine();
}

void CKZComPort::DoErrorHandling(int code) {
    char text[kTraceSize];
    std::snprintf(text, sizeof text, "error %d. CKZComPort::DoErrorHandling()", code);
    Trace(x75::kTraceComEvents, text);
}

void CKZComPort::Trace(std::uint32_t, const char* text) {
    if (CKZEventClient* sink = sink_.load()) sink->OnStringEvent(kLogPort, text);
}

}  // namespace devlink::loader
