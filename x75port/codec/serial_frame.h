#pragma once
// The serial frame around every X.75 frame and every older-mode signal:
//   0x0F, type, send counter, length L (big-endian, payload + 2), payload,
//   checksum (byte sum from the type through the checksum is 0 mod 256), 0x10.
#include <cstddef>
#include <cstdint>

namespace x75 {

inline constexpr std::uint8_t kFrameStart = 0x0F;
inline constexpr std::uint8_t kFrameEnd = 0x10;

enum FrameType : std::uint8_t {
    kFrameX75 = 0x40,
    kFrameOlderTrace = 0x81,   // older mode 1: a trace signal
    kFrameOlderMeas2 = 0x80,   // older mode 2: a measurement signal
    kFrameOlderMeas3 = 0x82,   // older mode 3: a measurement signal
};

inline constexpr std::size_t kFrameHeaderSize = 5;   // start, type, counter, length
inline constexpr std::size_t kFrameTrailerSize = 2;  // checksum, end
inline constexpr std::size_t kFrameOverhead = kFrameHeaderSize + kFrameTrailerSize;
// L counts the payload and the trailer; a frame shorter than its trailer cannot be.
inline constexpr std::size_t kMinFrameLength = kFrameTrailerSize;

// Receive errors, as the traces number them.
enum ReceiveError : int {
    kErrorUnknownType = 2,
    kErrorLength = 3,
    kErrorEndByte = 4,
    kErrorChecksum = 5,
    kErrorState = 6,
};

}  // namespace x75
