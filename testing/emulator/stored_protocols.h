#pragma once
// The measurement blocks of a complete stored line test: every block the
// PC's converter reads, built by make_stored_protocols.py from the block
// layouts (stored_protocols.cpp is its output).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace emulator {

struct StoredBlock {
    int chunk;  // 0: the first chunk of the upload, 1: the further chunk
    std::vector<std::uint8_t> bytes;  // id byte first
};

const std::vector<StoredBlock>& CompleteStoredBlocks();

// Offsets the emulator changes per stored test.
inline constexpr std::size_t kStoredDayByte = 1;  // of the date block (id 1)

}  // namespace emulator
