#pragma once
// The measurement block types: one row per block id. A block is its id byte
// and a payload; its size (id byte included) is fixed by the id.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace devlink {

// Where blocks of an id are kept and which one wins.
enum class BlockKeep : std::uint8_t {
    None,        // no place: the walk stops at this id
    First,       // the first block of the id is kept
    Last,        // every later block replaces the kept one
    HopList,     // up to kMaxTraceHops blocks, in order
    SharedList,  // ids 51 and 62: positions counted by one shared count
};

struct BlockType {
    std::string_view name;
    std::uint16_t size;
    BlockKeep keep;
    // The stored keep flag: 1 lets a later block replace the kept one.
    constexpr std::uint32_t KeepFlag() const { return keep == BlockKeep::First || keep == BlockKeep::None ? 0 : 1; }
};

inline constexpr int kBlockTypeCount = 86;
inline constexpr std::uint8_t kEndOfBlocksId = 0;
inline constexpr std::uint8_t kIdentityBlockId = 15;  // MP_BLOCK_IDENTITY_TYPE
inline constexpr std::uint8_t kTraceHopsBlockId = 45;
inline constexpr std::uint8_t kStatisticBlockId = 51;
inline constexpr std::uint8_t kStatistic02BlockId = 62;
inline constexpr std::uint8_t kInstallerBlockId = 65;  // MP_INSTALLER_TYPE: the four header strings
inline constexpr int kMaxTraceHops = 30;
inline constexpr int kMaxStatistics = 4;

// The identity block (and the version-5 identity record's data): id byte,
// transfer identity, sequence number, continuation code.
inline constexpr std::size_t kIdentitySize = 4;
inline constexpr std::size_t kIdentityTransfer = 1;
inline constexpr std::size_t kIdentitySequence = 2;
inline constexpr std::size_t kIdentityContinuation = 3;
inline constexpr int kIdentityLast = 0;  // continuation codes
inline constexpr int kIdentityMore = 1;

// The table, indexed by block id.
extern const std::array<BlockType, kBlockTypeCount> kBlockTypes;

}  // namespace devlink
