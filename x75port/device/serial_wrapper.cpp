/*
 * Ties the serial port, the frame codec, the protocol stack and the delivery of signals into one
 * device, and fixes the order in which they start and stop. Start attaches the callbacks before
 * the port opens; Close releases the link first, then ends the callbacks, then stops the timer
 * thread and the port. Signals from the stack go straight on to delivery_.
 */
#include "x75port/device/serial_wrapper.h"

#include <thread>

#include "x75port/l2/baud_rate_table.h"

namespace x75 {

namespace {

// A missing, zero or negative divisor becomes 1, so the divisions by it cannot fail.
std::uint32_t DivisorOf(const HostOptions& o) {
    return o.divisor && *o.divisor > 0 ? static_cast<std::uint32_t>(*o.divisor) : 1;
}

// An explicit baud option is taken as it stands; only the default is divided. With "/B3:19200
// /C3:2" port 3 opens at 19200, while "/C3:2" alone opens it at half the default.
std::uint32_t StartBaudOf(const HostOptions& o) {
    if (o.baud && *o.baud > 0) return static_cast<std::uint32_t>(*o.baud);
    return CSerialThread::kDefaultBaud / DivisorOf(o);
}

}  // namespace

CSerialWrapper::CSerialWrapper(DeviceIdValue id, const Profile& profile, platform::Clock& clock,
                               const std::string& commandLine)
    : CSerialWrapper(id, profile, clock, ParseOptions(DeviceIdPort(id), commandLine)) {}

// The public constructor parses the options once and delegates here, since several const members
// are derived from them.
CSerialWrapper::CSerialWrapper(DeviceIdValue id, const Profile& profile, platform::Clock& clock,
                               const HostOptions& options)
    : CSerialThread(profile, clock),
      id_(id),
      port_(DeviceIdPort(id)),
      divisor_(DivisorOf(options)),
      startBaud_(StartBaudOf(options)),
      delivery_(port_, clock, static_cast<std::uint32_t>(options.traceMask.value_or(0))),
      stack_(*this, profile, clock),
      codec_(profile, *this, stack_, *this) {
    codec_.Register();
    stack_.StartTimerThread();
}

// Also runs when Start failed or Close was never called. The threads must end in the body, before
// the members they use are destroyed.
CSerialWrapper::~CSerialWrapper() {
    delivery_.Detach();
    stack_.StopTimerThread();
    CSerialThread::Stop(false, true);
}

int CSerialWrapper::Start(std::uintptr_t userData, SignalCallback trace, SignalCallback measurement) {
    // Attached first, so that signals arriving as soon as the port is open already have a
    // dispatcher.
    delivery_.Attach(DeviceCallbacks{userData, id_, trace, measurement});
    if (Open(port_, startBaud_, 1) == 0) return 0;
    SendLineStatus(true, false);
    return 1;
}

void CSerialWrapper::Close() {
    // Without a free buffer the release is left out and closing goes on.
    MessageBuffer* release = stack_.GetBuffer(BufferUse::Reserved);
    if (release != nullptr) {
        release->code = MSG_RELEAS_R;
        release->msgClass = kClassLayer3;
        release->length = 0;
        stack_.Post(kSlotLayer2, release);
    }
    stack_.Run();
    // Waits for a running callback unless Close was called from that callback itself.
    delivery_.Detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(kCloseSettleMs));
    stack_.StopTimerThread();
    CSerialThread::Stop(true, false);
}

int CSerialWrapper::SndSig(const SignalRecord* record) {
    // The data must follow the header directly in the caller's memory; a length equal to the limit
    // is still accepted.
    if (record == nullptr || record->length > profile_.maxSendData) return 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(record) + X75_SIGNAL_HEADER_SIZE;
    return stack_.SubmitSignal(record->code, {data, record->length});
}

void CSerialWrapper::EnableTracing(bool enable) {
    delivery_.Tracef(kTraceAlways, "COM %d is %s\n", port_, enable ? "Enabled" : "Disabled");
    SendLineStatus(false, true);
}

void CSerialWrapper::DoErrorHandling(int code) {
    delivery_.Tracef(kTraceAlways, "CSerialWrapper::DoErrorHandling[%d]", code);
}

void CSerialWrapper::SendLineStatus(bool framesOk, bool force) {
    delivery_.SendLineStatus(framesOk, force, stack_.Layer3State() == CSerLayer3::kConnected, CurrentBaudRate());
}

// The requested rate is divided as well: 19200 with divisor 2 sets the port to 9600. The status
// goes out only after the port accepted the rate, so that it reports the new one.
int CSerialWrapper::SetBaudRate(std::uint32_t baud) {
    CleanComPort(true);
    if (DoConfigCom(baud / divisor_) == 0) return 0;
    SendLineStatus(true, false);
    return 1;
}

int CSerialWrapper::Stack::OnReceiveTrace(std::span<std::uint8_t> signal) {
    device_.delivery_.OnReceiveTrace(signal);
    return 1;
}

int CSerialWrapper::Stack::OnReceiveMeasProt(std::span<std::uint8_t> signal) {
    device_.delivery_.OnReceiveMeasProt(signal);
    return 1;
}

int CSerialWrapper::Stack::OnDeviceTime(std::span<std::uint8_t> signal) {
    device_.delivery_.OnDeviceTime(signal);
    return 1;
}

int CSerialWrapper::Stack::OnSourceIdMap(std::span<std::uint8_t> signal) {
    // A 0 says the signal was not a map and is still to be delivered.
    return device_.delivery_.OnSourceIdMap(signal) ? 1 : 0;
}

}  // namespace x75
