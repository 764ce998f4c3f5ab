/*
 * Turns signals from the stack, the codec and the device itself into records with a common header,
 * dates them and queues them for the callbacks. Trace signals move the clock in time_ by their
 * tick; clock signals and source maps change the state that later records are built from. All that
 * state is under lock_, which the same thread must be able to take again: OnReceiveTrace calls
 * Tracef while holding it, and SendLineStatus calls OnReceiveTrace.
 */
#include "x75port/device/signal_delivery.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/byte_order.h"
#include "platform/format_text.h"
#include "x75port/packed_time.h"
#include "x75port/runtime/protocol_runtime.h"

namespace x75 {

namespace {

constexpr std::uint8_t kNoMapMark = 0;
constexpr std::uint8_t kMappedMark = 1;
constexpr std::size_t kPackedTimeSize = 8;
constexpr std::size_t kDeviceIdByteSourceMapped = 2;
constexpr std::size_t kLinkStatusSignalSize = SignalDelivery::kTraceHeaderSize + X75_LINK_STATUS_SIZE;
constexpr std::size_t kPcClockMarkBytes = 6;

}  // namespace

// PC_DEVICE_INFO_I is the one code whose last record is kept. The id built from the port serves
// until Attach brings the caller's own.
SignalDelivery::SignalDelivery(std::uint8_t port, platform::Clock& clock, std::uint32_t traceMask)
    : port_(port), traceMask_(traceMask), saved_{PC_DEVICE_INFO_I}, deviceId_(MakeDeviceId(port)), time_(clock) {}

void SignalDelivery::Attach(const DeviceCallbacks& callbacks) {
    std::lock_guard lock(lock_);
    deviceId_ = callbacks.id;
    dispatcher_ = std::make_shared<CallbackDispatcher>(callbacks);
}

void SignalDelivery::Detach() {
    std::shared_ptr<CallbackDispatcher> dispatcher;
    {
        std::lock_guard lock(lock_);
        dispatcher.swap(dispatcher_);
    }
    // Closed with lock_ released: Close waits for a running callback, and that callback may itself
    // cause a trace that needs lock_. Holding it here would block both.
    if (dispatcher) dispatcher->Close();
}

bool SignalDelivery::WaitDelivered(std::uint32_t ms) {
    std::shared_ptr<CallbackDispatcher> dispatcher;
    {
        std::lock_guard lock(lock_);
        // The copy keeps the dispatcher alive during the wait, even if Detach drops it meanwhile.
        // With none attached there is nothing to wait for and the result is true.
        dispatcher = dispatcher_;
    }
    return !dispatcher || dispatcher->WaitIdle(ms);
}

// Call with lock_ held, as dispatcher_ may be swapped out by Detach. Without a dispatcher the
// record is dropped.
void SignalDelivery::Deliver(CallbackDispatcher::Kind kind, std::vector<std::uint8_t> record) {
    if (dispatcher_) dispatcher_->Deliver(kind, std::move(record));
}

// The record must already have its full size, because the fields are written in place: the last
// one, the length, fills bytes 18 and 19. The length counts the data only, not the header.
void SignalDelivery::WriteHeader(std::vector<std::uint8_t>& record, DeviceIdValue id, const PackedTime& time,
                                 std::uint8_t code, std::uint16_t length) {
    platform::PutU32(record, 0, id);
    platform::PutU32(record, 4, 0);  // reserved: 0 in every delivered record
    platform::PutU32(record, 8, time.word0);
    platform::PutU32(record, 12, time.word1);
    record[16] = code;
    record[17] = 0;
    platform::PutU16(record, 18, length);
}

void SignalDelivery::Trace(std::uint32_t level, const char* text) {
    if (!WantsTrace(level)) return;
    const std::size_t n = strnlen(text, kMaxTraceText - 1);
    // The vector starts zeroed, so the extra byte is the text's final zero. "COM 3" has 5
    // characters and gives a data length of 6; longer text is cut to leave room for that zero.
    std::vector<std::uint8_t> record(X75_SIGNAL_HEADER_SIZE + n + 1);
    std::lock_guard lock(lock_);
    WriteHeader(record, deviceId_, time_.Current(), PC_TRACE_INFO_TEXT, static_cast<std::uint16_t>(n + 1));
    std::memcpy(record.data() + X75_SIGNAL_HEADER_SIZE, text, n);
    Deliver(CallbackDispatcher::Kind::Trace, std::move(record));
}

void SignalDelivery::Tracef(std::uint32_t level, const char* format, ...) {
    // Trace tests the level again; testing it here saves formatting text that nobody wants.
    if (!WantsTrace(level)) return;
    va_list args;
    va_start(args, format);
    const std::string text = platform::FormatTextV(CWin32Protos::kPrintfSize, format, args);
    va_end(args);
    Trace(level, text.c_str());
}

// The signal holds its code at byte 0, a length at byte 2 and a big-endian tick at byte 4, then
// the data. The length counts the tick and the data: 14 means 10 data bytes and 18 bytes in all.
void SignalDelivery::OnReceiveTrace(std::span<const std::uint8_t> signal) {
    std::lock_guard lock(lock_);
    if (signal.size() < kTraceHeaderSize) {
        Tracef(kTraceAlways, "CSerialWrapper::OnReceiveTrace(){<signal shorter than its header dropped. COM %d, LEN %zu>}\n",
               port_, signal.size());
        return;
    }
    const std::uint8_t code = signal[0];
    const std::size_t declared = platform::GetU16(signal, 2);
    const std::uint32_t tick = platform::GetBe32(signal, 4);
    // A declared length below 4 would wrap around to a huge size if it were subtracted unchecked.
    std::size_t dataLength = declared >= 4 ? declared - 4 : 0;
    if (signal.size() != declared + 4) {
        // Goes out before the record itself, since its text announces the signal that follows.
        Tracef(kTraceAlways,
               "CSerialWrapper::OnReceiveTrace(){<following signal with bad length. COM %d, LEN %d(Ok:%d)>}\n", port_,
               static_cast<int>(declared) - 4, static_cast<int>(signal.size()) - 20);
        dataLength = signal.size() - kTraceHeaderSize;  // what really arrived
    }

    // The first tick seen without a reference is tied to the PC's present time, and later ones
    // advance from there. A signal without a tick leaves the clock alone and gets its current
    // time.
    if (tick != CTraceTime::kNoTick) {
        if (time_.HasReference()) {
            time_.Advance(tick);
        } else {
            time_.SetReferenceToNow(tick);
        }
    }

    std::vector<std::uint8_t> record(X75_SIGNAL_HEADER_SIZE + dataLength);
    std::memcpy(record.data() + X75_SIGNAL_HEADER_SIZE, signal.data() + kTraceHeaderSize, dataLength);
    // Byte 2 of the id tells the caller whether the first data byte was translated. With the map
    // {5, 9}, a first byte of 1 becomes 9 and the mark is 1; a first byte of 2 lies outside the
    // map, stays 2 and the mark is 0. Without a map the mark is 0 too.
    DeviceIdValue id = deviceId_ & ~(0xFFu << (8 * kDeviceIdByteSourceMapped));
    if (!sourceIdMap_.empty() && dataLength > 0) {
        std::uint8_t& first = record[X75_SIGNAL_HEADER_SIZE];
        const bool mapped = first < sourceIdMap_.size();
        if (mapped) first = sourceIdMap_[first];
        id |= static_cast<DeviceIdValue>(mapped ? kMappedMark : kNoMapMark) << (8 * kDeviceIdByteSourceMapped);
    }
    WriteHeader(record, id, time_.Current(), code, static_cast<std::uint16_t>(dataLength));
    // Saved after the mapping and the header are done, so GetSavedSignal returns the same bytes as
    // the callback got, and before the record is moved away.
    if (saved_.Keeps(code)) saved_.Save(code, record);
    Deliver(CallbackDispatcher::Kind::Trace, std::move(record));
}

// Here the length counts the data alone, so 10 means 14 bytes in all. There is no tick and no
// source mapping: the date comes from GetLocalPackedTime and the id is passed on unchanged.
void SignalDelivery::OnReceiveMeasProt(std::span<const std::uint8_t> signal) {
    std::lock_guard lock(lock_);
    if (signal.size() < kMeasurementHeaderSize) {
        Tracef(kTraceAlways,
               "CSerialWrapper::OnReceiveMeasProt(){<signal shorter than its header dropped. COM %d, LEN %zu>}\n",
               port_, signal.size());
        return;
    }
    const std::size_t declared = platform::GetU16(signal, 2);
    std::size_t dataLength = declared;
    if (signal.size() != declared + 4) {
        Tracef(kTraceAlways,
               "CSerialWrapper::OnReceiveMeasProt(){<following signal with bad length. COM %d, LEN %d(Ok:%d)>}\n",
               port_, static_cast<int>(declared), static_cast<int>(signal.size()) - 20);
        dataLength = signal.size() - kMeasurementHeaderSize;
    }
    std::vector<std::uint8_t> record(X75_SIGNAL_HEADER_SIZE + dataLength);
    std::memcpy(record.data() + X75_SIGNAL_HEADER_SIZE, signal.data() + kMeasurementHeaderSize, dataLength);
    WriteHeader(record, deviceId_, time_.GetLocalPackedTime(), signal[0], static_cast<std::uint16_t>(dataLength));
    Deliver(CallbackDispatcher::Kind::Measurement, std::move(record));
}

// Sets the reference that ties the device's ticks to a date. A valid time is taken together with
// the tick of the same signal; otherwise the PC's time takes its place.
void SignalDelivery::OnDeviceTime(std::span<const std::uint8_t> signal) {
    std::lock_guard lock(lock_);
    if (signal.size() < kTraceHeaderSize + kPackedTimeSize) {
        Tracef(kTraceAlways, "CSerialWrapper::OnDeviceTime(){<clock signal too short dropped. COM %d, LEN %zu>}\n",
               port_, signal.size());
        return;
    }
    const std::uint32_t tick = platform::GetBe32(signal, 4);
    const std::uint8_t* data = signal.data() + kTraceHeaderSize;
    const PackedTime t{platform::GetU32(signal, kTraceHeaderSize), platform::GetU32(signal, kTraceHeaderSize + 4)};
    if (CTraceTime::IsValidPackedTime(t)) {
        time_.SetReference(t, tick);
        return;
    }
    bool pcClock = true;
    // Six bytes of 0xFF ask for the PC's clock, which is no error; the last two bytes of the time
    // are not compared. Other invalid times are traced with their decoded fields.
    for (std::size_t i = 0; i < kPcClockMarkBytes; ++i) pcClock = pcClock && data[i] == 0xFF;
    if (pcClock) {
        Trace(kTraceClockReplaced, "Reference time switched to PC time ");
    } else {
        const platform::LocalTime u = UnpackTime(t);
        Tracef(kTraceAlways, "Dravik time [%d.%d.%d %2d:%.2d:%.2d:%.3d] is not correct. Used default time.", u.year,
               u.month, u.day, u.hour, u.minute, u.second, u.millisecond);
    }
    // Comes after the traces, which are therefore still dated by the old reference.
    time_.SetReferenceToNow(tick);
}

// True means the signal was used up here, even if it was malformed; in that case the previous map
// stays in force. The data bytes 0, 3, 10, 11, 12 map source 0 to 10, 1 to 11 and 2 to 12. A count
// of 0 empties the map and so ends the mapping.
bool SignalDelivery::OnSourceIdMap(std::span<const std::uint8_t> signal) {
    std::lock_guard lock(lock_);
    constexpr std::size_t kMapHeader = 2;  // 0, count
    // Only a map whose first data byte is 0 is ours; anything else is delivered.
    if (signal.size() <= kTraceHeaderSize || signal[kTraceHeaderSize] != 0) return false;
    if (signal.size() < kTraceHeaderSize + kMapHeader) {
        Tracef(kTraceAlways, "CSerialWrapper::OnSourceIdMap(){<map without its count dropped. COM %d>}\n", port_);
        return true;
    }
    const std::size_t count = signal[kTraceHeaderSize + 1];
    // The count comes from the signal, so it is checked against the bytes that arrived before the
    // map is copied.
    if (kTraceHeaderSize + kMapHeader + count > signal.size()) {
        Tracef(kTraceAlways, "CSerialWrapper::OnSourceIdMap(){<map of %zu bytes runs past the signal dropped. COM %d>}\n",
               count, port_);
        return true;
    }
    const auto* map = signal.data() + kTraceHeaderSize + kMapHeader;
    sourceIdMap_.assign(map, map + count);
    return true;
}

// Both belong to the link that ended; kept longer, they would be applied to whatever connects
// next.
void SignalDelivery::OnRelease() {
    std::lock_guard lock(lock_);
    saved_.Clear();
    sourceIdMap_.clear();
}

void SignalDelivery::SendLineStatus(bool framesOk, bool force, bool layer3Connected, std::uint32_t baud) {
    std::lock_guard lock(lock_);
    // Bad frames outweigh the state of layer 3, which matters only while the frames are in order.
    const std::uint32_t status = !framesOk           ? X75_LINK_OLDER_MODE
                                 : layer3Connected ? X75_LINK_CONNECTED
                                                   : X75_LINK_FRAMES_ONLY;
    if (!force && lastStatus_ == status) return;
    // Forced reports are remembered too, so the same status is not repeated by the next unforced
    // call.
    lastStatus_ = status;
    std::array<std::uint8_t, kLinkStatusSignalSize> signal{};
    signal[0] = PC_LINK_STATUS_I;
    signal[1] = X75_LINK_STATUS_FILLER_BYTE;
    // Matches the length rule of OnReceiveTrace, which would otherwise trace this signal as having
    // a bad length.
    platform::PutU16(signal, 2, kLinkStatusSignalSize - 4);
    platform::PutU32(signal, 4, CTraceTime::kNoTick);  // the no-tick mark reads the same either way round
    constexpr std::size_t data = kTraceHeaderSize;
    signal[data + X75_LINK_STATUS_FILLER] = X75_LINK_STATUS_FILLER_BYTE;
    platform::PutU32(signal, data + X75_LINK_STATUS_KIND, X75_LINK_STATUS_REPORT);
    platform::PutU32(signal, data + X75_LINK_STATUS_VALUE, status);
    platform::PutU32(signal, data + X75_LINK_STATUS_BAUD, baud);
    // Sent through the path of received signals, so it is dated, given its header and queued in
    // order with them.
    OnReceiveTrace(signal);
}

}  // namespace x75
