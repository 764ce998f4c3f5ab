/*
 * Reads the descriptor's flags and text from its raw bytes at fixed offsets, and builds the blank
 * record by filling memory.
 */
#include "devlink/loader/transfer_record.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace devlink::loader {

std::uint16_t PartDescriptor::Flags() const { return platform::GetU16(bytes, kFlagsAt); }

std::string_view PartDescriptor::IdText() const { return platform::GetText(bytes, kIdTextAt, kIdTextSize); }

PartDescriptor PartDescriptor::FromBytes(std::span<const std::uint8_t> b) {
    PartDescriptor d;
    // Input shorter than 137 bytes leaves the rest zero; longer input is cut.
    std::copy_n(b.begin(), std::min(b.size(), kSize), d.bytes.begin());
    return d;
}

TransferRecord BlankTransferRecord() {
    TransferRecord r;
    // All ones reads as -1 in signed fields and as kNotGiven in 32-bit unsigned ones.
    std::memset(&r, 0xFF, sizeof r);
    return r;
}

}  // namespace devlink::loader
