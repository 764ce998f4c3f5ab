/*
 * Turns payloads into serial frames and a byte stream back into frames. The encoder builds each
 * frame in one go; the decoder collects bytes in pending_ and scans them on every Feed, so a frame
 * may arrive in pieces of any size. The handler runs inside Feed, and must not feed the same
 * decoder, because used bytes are erased only after the scan.
 */
#include "testing/x75peer/serial_framer.h"

namespace peer {

std::vector<std::uint8_t> SerialEncoder::Encode(std::span<const std::uint8_t> payload, std::uint8_t type) {
    const std::size_t length = payload.size() + wire::kLengthExtra;
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + wire::kHeadBytes + wire::kLengthExtra);
    out.push_back(wire::kStart);
    out.push_back(type);
    out.push_back(counter_++);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (std::size_t i = 1; i < out.size(); ++i) sum += out[i];
    // For type 0x40, counter 0, length 4 and payload 03 7F the sum is 0xC6, so the check byte is
    // 0x3A. A sum of 0 gives 0x100, which the cast turns into 0.
    out.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    out.push_back(wire::kEnd);
    return out;
}

void SerialDecoder::Feed(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    Scan();
}

void SerialDecoder::Scan() {
    std::size_t at = 0;
    while (pending_.size() - at >= wire::kHeadBytes) {
        if (pending_[at] != wire::kStart) {
            ++at;
            continue;
        }
        const std::size_t length = (std::size_t{pending_[at + 3]} << 8) | pending_[at + 4];
        // Tested before waiting for the rest, or noise with a huge length would hold up the frames
        // behind it.
        if (length < wire::kLengthExtra || length > wire::kMaxLength) {
            ++errors_;
            ++at;
            continue;
        }
        const std::size_t total = wire::kHeadBytes + length;
        if (pending_.size() - at < total) break;  // wait for the rest
        unsigned sum = 0;
        for (std::size_t i = at + 1; i < at + total - 1; ++i) sum += pending_[i];
        if (pending_[at + total - 1] != wire::kEnd || (sum & 0xFF) != 0) {
            ++errors_;
            // Only one byte is dropped, not the claimed length, since a real frame may start
            // inside the bad one.
            ++at;
            continue;
        }
        SerialFrameIn frame;
        frame.type = pending_[at + 1];
        frame.counter = pending_[at + 2];
        frame.payload.assign(pending_.begin() + static_cast<std::ptrdiff_t>(at + wire::kHeadBytes),
                             pending_.begin() + static_cast<std::ptrdiff_t>(at + total - wire::kLengthExtra));
        at += total;
        onFrame_(std::move(frame));
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace peer
