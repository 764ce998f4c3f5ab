#pragma once
// The older tester generation's records, built byte by byte from the wire
// format: its PowerPC version record (structure 0x0200) lists the device's
// parts in 13-byte entries from byte 116 with their count at byte 115, and
// it has no version-two record. Its start-up block carries the same 13-byte
// entry after byte 0 and the part's length after that.
#include <cstdint>
#include <optional>
#include <vector>

#include "testing/bootloader/boot_records.h"

namespace bootemu {

inline constexpr std::size_t kOlderPartEntrySize = 13;
inline constexpr std::size_t kOlderPartCountAt = 115, kOlderPartsAt = 116;
inline constexpr std::size_t kOlderStartUpEntryAt = 1, kOlderStartUpLengthAt = 14;

struct OlderPartEntry {
    std::uint8_t id = 5;
    std::uint8_t readCommand = 0x1A, writeCommand = 0x11;
    std::uint8_t major = 0, minor = 0;
    std::uint16_t build = 0;
    std::uint32_t checkValue = 0xFFFFFFFF;
    std::uint8_t options = 0;  // bit 0 keep newer, bit 1 copy to flash, bit 3 settle after the last block
    std::uint8_t carried = 0;
};

Bytes OlderPartEntryBytes(const OlderPartEntry& p);
// A 0x0200 record with these parts (as many as fit in the record); `count`
// replaces the count byte when given.
Bytes OlderPowerPcRecord(VersionFields f, const std::vector<OlderPartEntry>& parts,
                         std::optional<std::uint8_t> count = std::nullopt);

// What a start-up block (2048 bytes, without its check byte) says.
struct OlderStartUp {
    Bytes entry;  // the 13 bytes after byte 0
    std::uint32_t length = 0;
    bool restZero = false;  // byte 0 and everything after the length are zero
};
OlderStartUp ReadOlderStartUp(const Bytes& block);

}  // namespace bootemu
