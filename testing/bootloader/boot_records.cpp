/*
 * Turns plain structs into fixed-size byte records, each starting as a zeroed buffer so that
 * whatever is not set stays zero. Numbers go in low byte first through Put16 and Put32, and texts
 * are cut to their field. VersionTwoRecord lays the output of PartEntryBytes end to end after a
 * three-byte head. Check bytes are not part of the records; CheckByte works them out separately.
 */
#include "testing/bootloader/boot_records.h"

#include <algorithm>

namespace bootemu {

namespace {

constexpr std::size_t kTextField = 16;
constexpr std::size_t kPartTextAt = 3, kPartTextField = 112;
constexpr std::size_t kPartCheckAt = 131, kPartFlagsAt = 135;
constexpr std::size_t kPartsCountAt = 2, kPartsAt = 3;
constexpr std::size_t kSupportedCountAt = 117, kSupportedAt = 118;
constexpr std::size_t kExtensionAt = 240;

// Writes without a bounds check: the caller must leave room for both bytes. 0x0100 becomes 00 01.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A longer text is cut at the field's size. A shorter one leaves the zeros already in the buffer
// behind it.
void PutText(Bytes& b, std::size_t at, std::size_t field, const std::string& text) {
    std::copy_n(text.begin(), std::min(text.size(), field), b.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Bytes VersionRecord(const VersionFields& f) {
    Bytes b(kVersionRecordSize, 0);
    Put32(b, 0, f.serial);
    Put32(b, 4, f.deviceCode);
    b[14] = f.loaderMajor;
    b[15] = f.loaderMinor;
    Put16(b, 16, f.structure);
    b[18] = f.softwareMajor;
    b[19] = f.softwareMinor;
    PutText(b, 20, kTextField, f.type);
    PutText(b, 36, kTextField, f.country);
    PutText(b, 52, kTextField, f.option);
    PutText(b, 68, kTextField, f.creation);
    PutText(b, 84, kTextField, f.fileName);
    b[100] = f.hardwareMinor;
    b[101] = f.hardwareMajor;
    b[102] = f.pcbOption;
    Put32(b, 103, f.start);
    Put32(b, 107, f.end);
    Put16(b, 111, f.blockSize);
    Put16(b, 113, f.blocks);
    // Without supported parts the count byte stays zero. At most 240 - 118 = 122 ids are copied,
    // so they stop short of the extension codes.
    if (!f.supportedParts.empty()) {
        b[kSupportedCountAt] = static_cast<std::uint8_t>(f.supportedParts.size());
        std::copy_n(f.supportedParts.begin(), std::min<std::size_t>(f.supportedParts.size(), kExtensionAt - kSupportedAt),
                    b.begin() + kSupportedAt);
    }
    // Four codes of 4 bytes from 240 end exactly at the record's 256 bytes.
    for (int i = 0; i < 4; ++i) Put32(b, kExtensionAt + 4 * i, f.extensionCodes[i]);
    return b;
}

PartEntry Part(std::uint8_t id, std::string idText, std::uint16_t flags, std::uint8_t readCommand,
               std::uint8_t writeCommand) {
    PartEntry p;
    p.id = id;
    p.idText = std::move(idText);
    p.flags = flags;
    p.readCommand = readCommand;
    p.writeCommand = writeCommand;
    return p;
}

Bytes PartEntryBytes(const PartEntry& p) {
    Bytes b(kPartEntrySize, 0);
    b[0] = p.id;
    b[1] = p.readCommand;
    b[2] = p.writeCommand;
    // One byte less than the field, so a text of 111 characters or more still has a zero after it.
    PutText(b, kPartTextAt, kPartTextField - 1, p.idText);
    Put32(b, kPartCheckAt, p.checkValue);
    Put16(b, kPartFlagsAt, p.flags);
    return b;
}

Bytes VersionTwoRecord(const std::vector<PartEntry>& parts, std::uint16_t recordVersion) {
    Bytes b(kVersionTwoSize, 0);
    Put16(b, 0, recordVersion);
    b[kPartsCountAt] = static_cast<std::uint8_t>(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Bytes e = PartEntryBytes(parts[i]);
        const std::size_t at = kPartsAt + i * kPartEntrySize;
        // Entry i starts at 3 + 137 * i: fourteen fit whole, the fifteenth starts at 1921 and is
        // cut to 127 bytes, and a sixteenth would start past the end.
        if (at >= b.size()) break;
        std::copy_n(e.begin(), std::min(e.size(), b.size() - at), b.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return b;
}

std::uint8_t CheckByte(const Bytes& data, std::size_t from, std::size_t n) {
    std::uint8_t sum = 0;
    // SIZE_MAX means up to the end and is tested first, because from + n would wrap around for a
    // nonzero from.
    const std::size_t end = n == SIZE_MAX ? data.size() : std::min(data.size(), from + n);
    for (std::size_t i = from; i < end; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    // Adding the result to the summed bytes gives 0 modulo 256: 12 34 sums to 0x46 and yields
    // 0xBA. A sum of 0 gives 0x100, which the cast turns into 0.
    return static_cast<std::uint8_t>(0x100 - sum);
}

}  // namespace bootemu
