/*
 * Turns the byte stream of the serial port into messages for layer 2, and layer 2's messages into
 * frames for the port. On receive, ProcessData copies `need_` bytes at a time out of the port and
 * ParseFrame handles them by `state_`; the two must always match, as they say what the next bytes
 * are. Intact X.75 bodies are queued for layer 2, and the runtime runs once the port holds too
 * little for another step. On send, OnMessage frames the payload and writes it, which needs
 * Register to have been called first.
 */
#include "x75port/codec/new_serial_prot.h"

#include <algorithm>
#include <cstring>

namespace x75 {

// The receive buffer has kSignalHeadroom bytes in front of the largest step, so the device can
// write a record header before a signal without copying it.
CNewSerialProt::CNewSerialProt(const Profile& profile, CodecDevice& device, CWin32Protos& runtime, ComPortAccess& port)
    : CSerialProt(profile, device),
      runtime_(runtime),
      port_(port),
      receiveStep_(kSignalHeadroom + std::max<std::size_t>(profile.receiveNeedLimit, kFrameHeaderSize)),
      sendFrame_(profile.messagePayload + kFrameOverhead) {}

void CNewSerialProt::Register() { runtime_.RegisterInstance(kSlotCodec, this, &CNewSerialProt::Handler, nullptr); }

void CNewSerialProt::Handler(void* object, MessageBuffer* message, void*) {
    static_cast<CNewSerialProt*>(object)->OnMessage(message);
}

std::size_t CNewSerialProt::ParseFrame(std::uint8_t* bytes, std::size_t n) {
    switch (state_) {
        case kStateResync:
        case kStateHeader: {
            const std::size_t drop = HeaderStep(bytes);
            // Only an X.75 header counts here; older frames are reported once their body has been
            // taken.
            if (drop != 0 && state_ == kStateX75Body) SendLineStatus(true, false);
            return drop;
        }
        case kStateX75Body: {
            const std::size_t drop = X75BodyStep(bytes, n);
            if (drop != 0) SendLineStatus(true, false);
            return drop;
        }
        case kStateOlder1:
        case kStateOlder2:
        case kStateOlder3: {
            const std::size_t drop = OlderModeBodyStep(bytes, n);
            if (drop != 0) SendLineStatus(false, false);
            return drop;
        }
        default:
            OnReceiveError(kErrorState);
            return 0;
    }
}

std::size_t CNewSerialProt::X75BodyStep(const std::uint8_t* bytes, std::size_t n) {
    if (!BodyIntact(bytes, n)) return 0;
    // Done before a buffer is sought, so that a frame dropped for want of one still leaves the
    // codec ready for the next header.
    ExpectHeader();
    MessageBuffer* m = MakeMessage(MSG_PDATA_I, bytes, n - kFrameTrailerSize);
    if (m == nullptr) {
        // One read can hold more frames than the pool has buffers: let layer 2
        // take what is queued so far, then try again.
        runtime_.Run();
        m = MakeMessage(MSG_PDATA_I, bytes, n - kFrameTrailerSize);
    }
    if (m != nullptr) {
        runtime_.Send(kSlotLayer2, m);  // the loop runs the stack once at its end
    } else {
        // Layer 2 recovers a lost frame; the pool's reserve stays for its own use.
        device_.Trace(kTraceFrameErrors, "CNewSerialProt::ParseFrame(){no message buffer: frame dropped}\n");
    }
    return n;
}

int CNewSerialProt::ProcessData() {
    std::uint8_t* step = receiveStep_.data() + kSignalHeadroom;
    while (port_.GetReadBufferSize() >= need_) {
        if (need_ > profile_.receiveNeedLimit || !port_.AccessReadBuffer(step, need_)) {
            device_.Trace(kTraceAlways, "Fatal error CSerialWrapper::ProcessData(){AccessReadBuffer()}\n");
            port_.CleanComPort(false);
            ExpectHeader();
            return 0;
        }
        // A drop of 0 leaves the bytes in the port, to be looked at again under the state the step
        // has set.
        if (const std::size_t drop = ParseFrame(step, need_); drop != 0) port_.ConsumeReadBuffer(drop);
    }
    runtime_.Run();
    return 1;
}

std::size_t CNewSerialProt::BuildFrame(const std::uint8_t* frame, std::size_t n, std::uint8_t* out,
                                       std::size_t outSize) {
    const std::size_t length = n + kFrameTrailerSize;
    // Checked before the counter moves, so a refused frame uses up no number.
    if (out == nullptr || n + kFrameOverhead > outSize || length > 0xFFFF) return 0;
    out[0] = kFrameStart;
    out[1] = kFrameX75;
    out[2] = sendCounter_++;
    out[3] = static_cast<std::uint8_t>(length >> 8);
    out[4] = static_cast<std::uint8_t>(length);
    if (n > 0) std::memcpy(out + kFrameHeaderSize, frame, n);
    unsigned sum = 0;
    for (std::size_t i = 1; i < kFrameHeaderSize + n; ++i) sum += out[i];
    // Makes the bytes after the start byte add up to 0 modulo 256: a sum of 0x1F3 gives 0x0D, and
    // 0xF3 + 0x0D = 0x100.
    out[kFrameHeaderSize + n] = static_cast<std::uint8_t>(0u - sum);
    out[kFrameHeaderSize + n + 1] = kFrameEnd;
    return n + kFrameOverhead;
}

void CNewSerialProt::OnMessage(MessageBuffer* message) {
    if (message->code == MSG_PDATA_R) {
        const std::size_t n = std::min<std::size_t>(message->length, message->capacity);
        if (const std::size_t size = BuildFrame(message->payload, n, sendFrame_.data(), sendFrame_.size()); size != 0)
            port_.SetWriteBuffer(sendFrame_.data(), size);
    }
    // The handler owns the message and frees it whatever its code; the payload was already copied
    // into `sendFrame_`.
    runtime_.FreeBuffer(message);
}

MessageBuffer* CNewSerialProt::MakeMessage(std::uint8_t code, const std::uint8_t* bytes, std::size_t n) {
    MessageBuffer* m = runtime_.GetBuffer(BufferUse::Ordinary);
    if (m == nullptr) return nullptr;
    // Too long a body gives nullptr just like an empty pool, and the buffer goes back first so
    // that none is lost.
    if (n > m->capacity) {
        runtime_.FreeBuffer(m);
        return nullptr;
    }
    m->code = code;
    m->msgClass = kClassCodec;
    m->length = static_cast<std::uint16_t>(n);
    if (n > 0) std::memcpy(m->payload, bytes, n);
    return m;
}

}  // namespace x75
