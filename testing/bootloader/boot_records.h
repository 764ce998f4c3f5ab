#pragma once
// The records a boot loader sends, built byte by byte from the wire format:
// the version record (256 bytes) and the version-two record (2048 bytes)
// with its part entries. Written for the emulator; shares nothing with the
// PC side.
#include <cstdint>
#include <string>
#include <vector>

namespace bootemu {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kVersionRecordSize = 256;
inline constexpr std::size_t kVersionTwoSize = 2048;
inline constexpr std::size_t kPartEntrySize = 137;
inline constexpr std::uint16_t kStructureC166 = 0x0100;
inline constexpr std::uint16_t kStructurePowerPc = 0x0200;

struct VersionFields {
    std::uint32_t serial = 0;
    std::uint32_t deviceCode = 0;
    std::uint8_t loaderMajor = 0, loaderMinor = 0;
    std::uint16_t structure = kStructureC166;
    std::uint8_t softwareMajor = 0, softwareMinor = 0;
    // Text fields: 16 bytes each; a text of 16 characters fills its field without a zero.
    std::string type, country, option, creation, fileName;
    std::uint8_t hardwareMinor = 0, hardwareMajor = 0, pcbOption = 0;
    std::uint32_t start = 0, end = 0;
    std::uint16_t blockSize = 2048, blocks = 0;
    std::vector<std::uint8_t> supportedParts;  // PowerPC records only
    std::uint32_t extensionCodes[4] = {0, 0, 0, 0};
};

struct PartEntry {
    std::uint8_t id = 5;
    std::uint8_t readCommand = 0x1A, writeCommand = 0x11;
    std::string idText;  // at most 111 characters
    std::uint32_t checkValue = 0xFFFFFFFF;
    std::uint16_t flags = 0;
};

// A part entry with the usual commands unless told.
PartEntry Part(std::uint8_t id, std::string idText = {}, std::uint16_t flags = 0, std::uint8_t readCommand = 0x1A,
               std::uint8_t writeCommand = 0x11);

Bytes VersionRecord(const VersionFields& f);
// Record version 1 unless told; the entries as given (the count byte says how many).
Bytes VersionTwoRecord(const std::vector<PartEntry>& parts, std::uint16_t recordVersion = 1);
Bytes PartEntryBytes(const PartEntry& p);
// The two's complement of the byte sum: what follows every block on the line.
std::uint8_t CheckByte(const Bytes& data, std::size_t from = 0, std::size_t n = SIZE_MAX);

}  // namespace bootemu
