#pragma once
// The records the loader's callers and the boot loader hand over: the
// TransferRecord that describes one upload or download (passed in memory by
// the firmware exports, so its layout is fixed and checked here) and the
// PartDescriptor of one firmware part (read and written byte by byte, as it
// crosses the wire and the firmware file).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace devlink::loader {

// Field values that mean "not given".
inline constexpr std::uint32_t kNotGiven = 0xFFFFFFFF;

class PartDescriptor {
public:
    static constexpr std::size_t kSize = 137;
    static constexpr std::size_t kIdAt = 0;
    static constexpr std::size_t kReadCommandAt = 1;
    static constexpr std::size_t kWriteCommandAt = 2;
    static constexpr std::size_t kIdTextAt = 3;
    static constexpr std::size_t kIdTextSize = 112;
    static constexpr std::size_t kCheckValueAt = 131;
    static constexpr std::size_t kFlagsAt = 135;

    // Flags.
    static constexpr std::uint16_t kKeepNewer = 0x01;        // do not replace a newer version on the device
    static constexpr std::uint16_t kSettleAfterLast = 0x08;  // wait longer after the last block
    static constexpr std::uint16_t kLongLastAck = 0x10;      // allow long for the last block's acknowledgement

    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t Id() const { return bytes[kIdAt]; }
    std::uint8_t ReadCommand() const { return bytes[kReadCommandAt]; }
    std::uint8_t WriteCommand() const { return bytes[kWriteCommandAt]; }
    std::uint16_t Flags() const;
    // The id text up to its first zero, never past its field.
    std::string_view IdText() const;

    static PartDescriptor FromBytes(std::span<const std::uint8_t> b);
};

#pragma pack(push, 1)
struct TransferRecord {
    std::uint32_t unused0;
    std::int32_t overwrite;       // 0 or -1: normal part selection
    std::uint32_t start;          // kNotGiven: the version record's start address
    std::uint32_t blockSize;      // set by the device loader
    std::uint32_t end;            // 0 or kNotGiven: start + length, else the version record's end
    std::uint8_t readCommand;     // 0 or 0xFF: the default read command
    std::uint8_t writeCommand;    // 0 or 0xFF: the default write command
    std::uint8_t part[PartDescriptor::kSize];
    std::uint8_t unused159;
    std::uint32_t length;         // 0 or kNotGiven: none given
    std::int32_t result;          // part selection: -1, or 1 when nothing had to be downloaded
};
#pragma pack(pop)

static_assert(sizeof(TransferRecord) == 168);
static_assert(offsetof(TransferRecord, overwrite) == 4);
static_assert(offsetof(TransferRecord, start) == 8);
static_assert(offsetof(TransferRecord, blockSize) == 12);
static_assert(offsetof(TransferRecord, end) == 16);
static_assert(offsetof(TransferRecord, readCommand) == 20);
static_assert(offsetof(TransferRecord, writeCommand) == 21);
static_assert(offsetof(TransferRecord, part) == 22);
static_assert(offsetof(TransferRecord, unused159) == 159);
static_assert(offsetof(TransferRecord, length) == 160);
static_assert(offsetof(TransferRecord, result) == 164);

// A record as the firmware loader passes it: every byte 0xFF.
TransferRecord BlankTransferRecord();

}  // namespace devlink::loader
