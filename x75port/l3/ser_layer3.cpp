/*
 * Runs layer 3 as a state machine driven by messages. OnMessage picks a routine by the current
 * state and frees the buffer unless it was passed on to layer 2. A caller's signal is posted to
 * layer 3 first and becomes a data request in Connected; a tester's signal goes the other way,
 * through DispatchSignal to the device's virtual operations. A baud change takes two steps: the
 * request releases the link, and the new rate is applied once layer 2 reports the release.
 */
#include "x75port/l3/ser_layer3.h"

#include <cstring>

#include "x75port/l2/baud_rate_table.h"
#include "x75port/l2/l2.h"
#include "x75port/x75port.h"

namespace x75 {

CSerLayer3::CSerLayer3(const Profile& profile, platform::Clock& clock) : CWin32Protos(profile, clock) {
    RegisterInstance(kSlotLayer3, this, &CSerLayer3::Handler, nullptr);
}

void CSerLayer3::Handler(void* object, MessageBuffer* message, void*) {
    static_cast<CSerLayer3*>(object)->OnMessage(message);
}

// Reads only atomics and the pool's count, since callers may be on another thread than the stack.
// The comparison is strict: with exactly the reserve plus 16 buffers free, the signal is refused.
bool CSerLayer3::AcceptsSignals() const {
    return state_.load() == kConnected && !queueFull_.load() &&
           FreeBufferCount() > kReservedBuffers + kReceiveHeadroomBuffers;
}

int CSerLayer3::SubmitSignal(std::uint8_t code, std::span<const std::uint8_t> data) {
    if (data.size() > BuildProfile().maxSendData || !AcceptsSignals()) return 0;
    MessageBuffer* b = GetBuffer(BufferUse::Ordinary);
    if (b == nullptr) return 0;
    b->code = code;
    b->msgClass = kClassLinkApi;
    // The length counts the data alone although it is stored at kPayloadData; Connected adds the
    // offset when it fills in the code.
    b->length = static_cast<std::uint16_t>(data.size());
    std::memcpy(b->payload + kPayloadData, data.data(), data.size());
    Post(kSlotLayer3, b);
    // 1 means queued, not delivered: if the link goes down before the message is handled, Released
    // drops it.
    return 1;
}

void CSerLayer3::LineLost() {
    MessageBuffer* b = GetBuffer(BufferUse::Reserved);
    if (b == nullptr) return;
    b->code = MSG_LINE_LOST;
    b->msgClass = kClassLayer3;
    b->length = 0;
    Post(kSlotLayer3, b);
}

void CSerLayer3::OnMessage(MessageBuffer* message) {
    // Cleared for each message, so a routine that keeps quiet leaves the buffer to be freed below;
    // one that reposts it must set the flag, or the buffer would be freed while layer 2 still has
    // it.
    passedOn_ = false;
    // Layer 2's queue notices count in every state: the queue outlives a release.
    if (message->code == MSG_LINE_LOST) {
        LeaveLostLine();
    } else if (message->code == MSG_QUEUE_FULL || message->code == MSG_QUEUE_FREE) {
        queueFull_.store(message->code == MSG_QUEUE_FULL);
    } else {
        switch (state_.load()) {
        case kInitial:
        case kReleased: Released(message); break;
        case kConnected: Connected(message); break;
        case kChangingBaud: ChangingBaud(message); break;
        default: break;
        }
    }
    if (!passedOn_) FreeBuffer(message);
}

void CSerLayer3::LeaveLostLine() {
    // The flag is never reset, so a second notice does nothing.
    if (lineLost_) return;
    lineLost_ = true;
    // The state changes before layer 2 is told, so a release it reports back lands in Released,
    // which ignores it and starts no fallback timer.
    const std::uint8_t was = state_.exchange(kReleased);
    KillTimer(kFallbackTimer, kSlotLayer3);  // no rate to fall back to on a line that is gone
    if (was == kConnected || was == kChangingBaud) {
        Trace(kTraceLinkEvents, "Serial connection released!");
        OnRelease();
    }
    PostToLayer2(MSG_RELEAS_R);  // layer 2 stops its polls and re-establishment
    OnLineLost();
}

void CSerLayer3::Released(MessageBuffer* message) {
    switch (message->code) {
    case MSG_EXPIRY:
        if (lineLost_) return;  // an expiry already on its way when the line went
        Tracef(kTraceLinkEvents, "Change baudrate to %u !", BaudRateTable[kDefaultBaudRow].baud);
        // The timer is not started again here: the fallback happens once, and layer 3 then waits
        // at the default rate.
        ChangeBaudRate(kDefaultBaudRow);
        return;
    case MSG_ESTABL_I:
        Trace(kTraceLinkEvents, "Serial connection established!");
        state_.store(kConnected);
        // A full mark left over from before would refuse callers' signals until layer 2 sent
        // MSG_QUEUE_FREE.
        queueFull_.store(false);
        KillTimer(kFallbackTimer, kSlotLayer3);
        return;
    default:
        return;
    }
}

void CSerLayer3::Connected(MessageBuffer* message) {
    switch (message->code) {
    case MSG_RELEAS_I:
        Trace(kTraceLinkEvents, "Serial connection released!");
        state_.store(kReleased);
        RestartFallbackTimer();
        OnRelease();
        return;
    case MSG_DDATA_I:
        DispatchSignal(message);
        return;
    case MSG_EXPIRY:
        // A fallback expiry that was already on its way when the link came up.
        return;
    default:
        break;
    }
    // Everything else goes to the tester as a data request: the code in front of the data.
    if (message->length + kPayloadData > message->capacity) {
        Tracef(kTraceAlways, "CSerLayer3::OnMessage(){message 0x%02X too long: %u bytes}\n", message->code,
               static_cast<unsigned>(message->length));
        return;
    }
    message->payload[kPayloadSignalCode] = message->code;
    message->length = static_cast<std::uint16_t>(message->length + kPayloadData);
    message->code = MSG_DATA_R;
    passedOn_ = true;
    Post(kSlotLayer2, message);
}

void CSerLayer3::ChangingBaud(MessageBuffer* message) {
    // Either the indication or the confirmation completes the release; other messages that arrive
    // meanwhile are dropped.
    if (message->code != MSG_RELEAS_I && message->code != MSG_RELEAS_C) return;
    state_.store(kReleased);
    Trace(kTraceLinkEvents, "Serial connection released!");
    Tracef(kTraceLinkEvents, "Change baudrate to %u !", requestedBaud_);
    ChangeBaudRate(requestedRow_);
    // If the tester does not connect at the new rate within the second, the expiry in Released
    // goes back to the default row.
    RestartFallbackTimer();
}

void CSerLayer3::ChangeBaudRate(std::uint8_t row) {
    ConfigureL2(row);
    SetBaudRate(BaudRateTable[row].baud);
}

void CSerLayer3::RestartFallbackTimer() {
    KillTimer(kFallbackTimer, kSlotLayer3);
    SetTimer(kFallbackTimer, kFallbackSeconds, kUnitSeconds, kSlotLayer3);
}

void CSerLayer3::ConfigureL2(std::uint8_t row) {
    const BaudRateRow* r = FindBaudRow(row);
    MessageBuffer* b = GetBuffer(BufferUse::Reserved);
    if (r == nullptr || b == nullptr) {
        // Shared exit for both failures: a buffer taken for an unknown row has to go back, and
        // layer 2 keeps the values it had.
        FreeBuffer(b);
        return;
    }
    b->code = MSG_CONFIGURE;
    b->msgClass = kClassLayer3;
    b->length = L2_CFG_SIZE;
    std::uint8_t* cfg = b->payload;
    cfg[L2_CFG_RESPONSE_ADDRESS] = kResponseAddress;
    cfg[L2_CFG_UPPER_INSTANCE] = kSlotLayer3;
    cfg[L2_CFG_LOWER_INSTANCE] = kSlotCodec;
    cfg[L2_CFG_QUEUE_LIMIT] = kConfigureQueueLimit;
    cfg[L2_CFG_ROW] = row;
    cfg[L2_CFG_K] = r->k;
    cfg[L2_CFG_T200] = r->t200;
    cfg[L2_CFG_T203] = r->t203;
    Post(kSlotLayer2, b);
}

void CSerLayer3::PostToLayer2(std::uint8_t code) {
    MessageBuffer* b = GetBuffer(BufferUse::Reserved);
    if (b == nullptr) return;
    b->code = code;
    b->msgClass = kClassLayer3;
    Post(kSlotLayer2, b);
}

void CSerLayer3::DispatchSignal(MessageBuffer* message) {
    if (message->length <= kPayloadSignalCode) {
        Tracef(kTraceAlways, "CSerLayer3::DispatchSignal(){signal without a code dropped}\n");
        return;
    }
    // A view into the message buffer, which OnMessage frees after this returns: the device must
    // copy what it wants to keep.
    std::span<std::uint8_t> signal(message->payload + kPayloadSignalCode, message->length - kPayloadSignalCode);
    const std::uint8_t code = signal[0];
    const bool measurement = code == PC_MEASURE_PROTOCOL || code == PC_MEASURE_PROTOCOL_CF_STATUS;
    // With 6 bytes, a measurement signal passes (header 4) and a trace signal is dropped (header
    // 8).
    const std::size_t header = measurement ? kMeasSignalHeader : kTraceSignalHeader;
    if (signal.size() < header) {
        Tracef(kTraceAlways, "CSerLayer3::DispatchSignal(){signal 0x%02X of %u bytes shorter than its header dropped}\n",
               code, static_cast<unsigned>(signal.size()));
        return;
    }
    switch (code) {
    case PC_X75INI_R:
        RequestBaudChange(signal);
        return;
    case PC_DEVICE_TIME_I:
        // 0 means the device did not take the signal, so it is delivered as an ordinary trace; the
        // base class returns 0.
        if (OnDeviceTime(signal) == 0) OnReceiveTrace(signal);
        return;
    case PC_SOURCE_ID_MAP_I:
        if (OnSourceIdMap(signal) == 0) OnReceiveTrace(signal);
        return;
    case PC_MEASURE_PROTOCOL:
        Trace(kTraceAlways, "Measurement Protocol will sent to the PC");
        OnReceiveMeasProt(signal);
        return;
    case PC_MEASURE_PROTOCOL_CF_STATUS:
        OnReceiveMeasProt(signal);
        return;
    default:
        OnReceiveTrace(signal);
        return;
    }
}

void CSerLayer3::RequestBaudChange(std::span<std::uint8_t> signal) {
    // The row is at offset 9, so the signal needs at least 10 bytes.
    if (signal.size() <= kBaudRowOffset) {
        Tracef(kTraceAlways, "CSerLayer3::DispatchSignal(){baud change request without a row dropped}\n");
        return;
    }
    const std::uint8_t row = signal[kBaudRowOffset];
    const BaudRateRow* r = FindBaudRow(row);
    if (r == nullptr) {
        Tracef(kTraceAlways, "CSerLayer3::DispatchSignal(){baud change to unknown row %u dropped}\n", row);
        return;
    }
    requestedRow_ = row;
    requestedBaud_ = r->baud;
    // Set before the release is requested, so the answer reaches ChangingBaud; Connected would
    // treat it as a lost link and never apply the requested row.
    state_.store(kChangingBaud);
    PostToLayer2(MSG_RELEAS_R);
}

}  // namespace x75
