#pragma once
// The tester's end of the serial framing: 0x0F, type, counter, 16-bit
// big-endian length (payload + 2), payload, a check byte that brings the sum
// of type through check byte to zero, 0x10.
//
// The tester's framer accepts any length the field can carry, so it takes
// the PC's largest frames too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace peer {

struct SerialFrameIn {
    std::uint8_t type = 0;
    std::uint8_t counter = 0;
    std::vector<std::uint8_t> payload;
};

namespace wire {
constexpr std::uint8_t kStart = 0x0F;
constexpr std::uint8_t kEnd = 0x10;
constexpr std::uint8_t kTypeX75 = 0x40;
constexpr std::size_t kHeadBytes = 5;   // start, type, counter, length
constexpr std::size_t kLengthExtra = 2; // the length field counts check and end bytes
// Larger than any frame either side sends; a longer length field is noise.
constexpr std::size_t kMaxLength = 8192;
}  // namespace wire

// Builds one serial frame; the counter goes up by one per frame.
class SerialEncoder {
public:
    std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> payload, std::uint8_t type = wire::kTypeX75);

private:
    std::uint8_t counter_ = 0;
};

// Splits a byte stream into frames; bad frames are counted and skipped by
// hunting for the next start byte.
class SerialDecoder {
public:
    using FrameHandler = std::function<void(SerialFrameIn&&)>;
    explicit SerialDecoder(FrameHandler onFrame) : onFrame_(std::move(onFrame)) {}

    void Feed(std::span<const std::uint8_t> bytes);
    std::size_t Errors() const { return errors_; }

private:
    void Scan();

    FrameHandler onFrame_;
    std::vector<std::uint8_t> pending_;
    std::size_t errors_ = 0;
};

}  // namespace peer
