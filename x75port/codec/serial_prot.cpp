#include "x75port/codec/serial_prot.h"

#include <cstdio>

#include "x75port/runtime/protocol_runtime.h"

namespace x75 {

namespace {

constexpr std::size_t kTextSize = 128;

// After a bad header only its start byte goes: the next frame may begin
// within the four bytes that follow it.
constexpr std::size_t kHeaderRescan = 1;

std::uint8_t ByteSum(const std::uint8_t* bytes, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

}  // namespace

CSerialProt::CSerialProt(const Profile& profile, CodecDevice& device) : profile_(profile), device_(device) {}

void CSerialProt::OnReceiveError(int code) {
    state_ = kStateResync;
    need_ = kFrameHeaderSize;
    if (!device_.WantsTrace(kTraceFrameErrors)) return;
    char text[kTextSize];
    std::snprintf(text, sizeof text, "CSerialProt::OnReceiveError()[error code %d]\n", code);
    device_.Trace(kTraceFrameErrors, text);
}

void CSerialProt::ExpectHeader() {
    state_ = kStateHeader;
    need_ = kFrameHeaderSize;
}

std::size_t CSerialProt::HeaderStep(const std::uint8_t* bytes) {
    if (bytes[0] != kFrameStart) return 1;  // not a frame: scan on at the next byte
    switch (bytes[1]) {
        case kFrameX75: state_ = kStateX75Body; break;
        case kFrameOlderTrace: state_ = kStateOlder1; break;
        case kFrameOlderMeas2: state_ = kStateOlder2; break;
        case kFrameOlderMeas3: state_ = kStateOlder3; break;
        default:
            // The length of an unknown frame means nothing: wait for the next header, not for it.
            OnReceiveError(kErrorUnknownType);
            return kHeaderRescan;
    }
    const std::size_t length = static_cast<std::size_t>(bytes[3]) << 8 | bytes[4];
    if (length < kMinFrameLength || length > profile_.maxFrameLength) {
        OnReceiveError(kErrorLength);
        return kHeaderRescan;
    }
    need_ = length;
    headerSum_ = ByteSum(bytes + 1, kFrameHeaderSize - 1);
    return kFrameHeaderSize;
}

bool CSerialProt::BodyIntact(const std::uint8_t* bytes, std::size_t n) {
    if (bytes[n - 1] != kFrameEnd) {
        OnReceiveError(kErrorEndByte);
        return false;
    }
    if (static_cast<std::uint8_t>(ByteSum(bytes, n - 1) + headerSum_) != 0) {
        OnReceiveError(kErrorChecksum);
        return false;
    }
    return true;
}

std::size_t CSerialProt::OlderModeBodyStep(std::uint8_t* bytes, std::size_t n) {
    if (!BodyIntact(bytes, n)) return 0;
    const int mode = state_;
    ExpectHeader();
    if (mode == kStateOlder1) {
        device_.OnReceiveTrace(bytes, n - kFrameTrailerSize);
    } else {
        device_.OnReceiveMeasProt(bytes, n - kFrameTrailerSize);
    }
    return n;
}

}  // namespace x75
