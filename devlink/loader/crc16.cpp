/*
 * Computes a 16-bit CRC a byte at a time from a table built at compile time, so nothing has to run
 * before the first call.
 */
#include "devlink/loader/crc16.h"

#include <array>

namespace devlink::loader {

namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr unsigned kBitsPerByte = 8;
constexpr std::uint16_t kTopBit = 0x8000;

constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << kBitsPerByte);
        // Entry 1 starts as 0x0100 and reaches 0x8000 after seven shifts; the eighth pushes that
        // bit out and leaves 0x1021.
        for (unsigned bit = 0; bit < kBitsPerByte; ++bit)
            crc = static_cast<std::uint16_t>((crc & kTopBit) ? (crc << 1) ^ kPolynomial : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

}  // namespace

std::uint16_t CalcCrc16(const std::uint8_t* data, std::size_t n, std::uint16_t start, std::uint16_t final) {
    std::uint16_t crc = start;
    // With n of 0 the loop reads nothing and the result is start ^ final.
    for (std::size_t i = 0; i < n; ++i)
        crc = static_cast<std::uint16_t>((crc << kBitsPerByte) ^ kTable[((crc >> kBitsPerByte) ^ data[i]) & 0xFF]);
    return static_cast<std::uint16_t>(crc ^ final);
}

}  // namespace devlink::loader
