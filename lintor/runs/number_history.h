#pragma once
// The last 13 pairs of customer numbers (B1, B2), newest first. Entries 1
// to 13 are kept per user; entry 0 is a scratch slot.
#include <array>
#include <string>

namespace lintor {

inline constexpr int kHistoryLength = 13;
inline constexpr const char* kB1HistorySection = "B1 Numbers";
inline constexpr const char* kB2HistorySection = "B2 Numbers";

struct NumberHistory {
    std::array<std::string, kHistoryLength + 1> B1History;
    std::array<std::string, kHistoryLength + 1> B2History;

    // Moves the pair to entry 1: an entry holding the same pair (exactly)
    // leaves its place, else the 13th entry drops out.
    void Remember(const std::string& b1, const std::string& b2);
    // Removes entry `row` (1..13); the entries below move up and entry 13
    // becomes empty.
    void Delete(int row);
    bool operator==(const NumberHistory&) const = default;
};

}  // namespace lintor
