/*
 * Writes the older generation's part entries and PowerPC version record, and reads its start-up
 * block back. The record is an ordinary VersionRecord with the part count and entries laid over it
 * afterwards. Numbers are low byte first in both directions.
 */
#include "testing/bootloader/older_records.h"

#include <algorithm>

namespace bootemu {

namespace {
constexpr std::size_t kLengthSize = 4;
}

Bytes OlderPartEntryBytes(const OlderPartEntry& p) {
    Bytes b(kOlderPartEntrySize, 0);
    b[0] = p.id;
    b[1] = p.readCommand;
    b[2] = p.writeCommand;
    b[3] = p.major;
    b[4] = p.minor;
    b[5] = static_cast<std::uint8_t>(p.build);
    b[6] = static_cast<std::uint8_t>(p.build >> 8);
    for (int i = 0; i < 4; ++i) b[7 + i] = static_cast<std::uint8_t>(p.checkValue >> (8 * i));
    b[11] = p.options;
    b[12] = p.carried;
    return b;
}

// Takes `f` by value, so the changes below do not reach the caller's fields.
Bytes OlderPowerPcRecord(VersionFields f, const std::vector<OlderPartEntry>& parts, std::optional<std::uint8_t> count) {
    f.structure = kStructurePowerPc;
    // In the newer layout the supported parts start at byte 117, inside the first 13-byte entry
    // here. Cleared, they leave no stray bytes when the list is empty.
    f.supportedParts.clear();
    Bytes b = VersionRecord(f);
    b[kOlderPartCountAt] = count.value_or(static_cast<std::uint8_t>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t at = kOlderPartsAt + i * kOlderPartEntrySize;
        // Ten entries fit whole, the tenth already running over the extension codes from 240. An
        // eleventh starts at 246 and is cut to 10 bytes.
        if (at >= b.size()) break;
        const Bytes e = OlderPartEntryBytes(parts[i]);
        std::copy_n(e.begin(), std::min(e.size(), b.size() - at), b.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return b;
}

OlderStartUp ReadOlderStartUp(const Bytes& block) {
    OlderStartUp s;
    // Shorter than 14 + 4 = 18 bytes: the result keeps its defaults, with an empty entry, length 0
    // and restZero false.
    if (block.size() < kOlderStartUpLengthAt + kLengthSize) return s;
    s.entry.assign(block.begin() + kOlderStartUpEntryAt, block.begin() + kOlderStartUpLengthAt);
    for (std::size_t i = 0; i < kLengthSize; ++i)
        s.length |= static_cast<std::uint32_t>(block[kOlderStartUpLengthAt + i]) << (8 * i);
    s.restZero = block[0] == 0 && std::all_of(block.begin() + kOlderStartUpLengthAt + kLengthSize, block.end(),
                                              [](std::uint8_t v) { return v == 0; });
    return s;
}

}  // namespace bootemu
