#pragma once
// The rates the tester may ask for, by row. The row number is the code the
// tester sends in its baud change request, so the order is fixed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace x75 {

struct BaudRateRow {
    std::uint8_t k;
    std::uint8_t t200;          // seconds
    std::uint8_t t203;          // seconds
    std::uint32_t ackDelayMs;
    std::uint32_t baud;
};

inline constexpr std::array<BaudRateRow, 7> BaudRateTable{{
    {50, 1, 10, 100, 57600},
    {50, 1, 10, 100, 38400},
    {50, 2, 10, 100, 28800},
    {50, 2, 10, 100, 19200},
    {50, 2, 10, 250, 9600},
    {50, 1, 10, 75, 115200},
    {50, 1, 10, 50, 230400},
}};

constexpr std::uint8_t kDefaultBaudRow = 3;        // 19200 Bd: the port opens and falls back here
constexpr std::uint8_t kInitialLayer2Row = 5;      // layer 2's values until the first change

inline const BaudRateRow* FindBaudRow(std::size_t row) {
    return row < BaudRateTable.size() ? &BaudRateTable[row] : nullptr;
}

}  // namespace x75
