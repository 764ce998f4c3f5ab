#pragma once
// Received signal records for the trace tests: a SignalRecord with its data
// right behind it, as the link library hands them over.
#include <cstdint>
#include <algorithm>
#include <vector>

#include "platform/byte_order.h"
#include "x75port/x75port.h"

namespace devlink::testing {

class Signal {
public:
    Signal(DeviceIdValue id, std::uint8_t code, std::vector<std::uint8_t> data, std::uint32_t timeWord0 = 0x12345678)
        : bytes_(X75_SIGNAL_HEADER_SIZE + data.size()) {
        platform::PutU32(bytes_, 0, id);
        platform::PutU32(bytes_, 8, timeWord0);
        platform::PutU32(bytes_, 12, 0x0000ABCD);
        bytes_[16] = code;
        platform::PutU16(bytes_, 18, static_cast<std::uint16_t>(data.size()));
        std::copy(data.begin(), data.end(), bytes_.begin() + X75_SIGNAL_HEADER_SIZE);
    }
    // Wraps records as they lie back to back in a buffer.
    explicit Signal(std::vector<std::uint8_t> raw) : bytes_(std::move(raw)) {}

    const SignalRecord& record() const { return *reinterpret_cast<const SignalRecord*>(bytes_.data()); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

inline std::vector<Signal> SplitSignals(const std::vector<std::uint8_t>& raw) {
    std::vector<Signal> out;
    std::size_t at = 0;
    while (at + X75_SIGNAL_HEADER_SIZE <= raw.size()) {
        const std::size_t size = X75_SIGNAL_HEADER_SIZE + (raw[at + 18] | raw[at + 19] << 8);
        out.emplace_back(std::vector<std::uint8_t>(raw.begin() + at, raw.begin() + at + size));
        at += size;
    }
    return out;
}

}  // namespace devlink::testing
