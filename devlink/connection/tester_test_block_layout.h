#pragma once
// Where the values sit in a test block, the command that starts a test on
// the tester: byte 0 the sequence number, byte 1 the test type, then the
// test's parameters. The test requests build the blocks
// (devlink/jobs/tester_test_blocks.h); the reply translation reads a few values
// back from the last block sent (devlink/events/reply_decoders.cpp).
#include <cstddef>
#include <cstdint>

namespace devlink::blocks {

// Test types (block byte 1).
inline constexpr std::uint8_t kTypeLayer1 = 2;
inline constexpr std::uint8_t kTypeLayer2 = 3;
inline constexpr std::uint8_t kTypeService = 6;
inline constexpr std::uint8_t kTypeSupplementary = 7;
inline constexpr std::uint8_t kTypeCall = 8;  // data call and bit error test
inline constexpr std::uint8_t kTypeForwardingQuery = 9;
inline constexpr std::uint8_t kTypeForwardingErase = 14;
inline constexpr std::uint8_t kTypeForwardingRegister = 15;

// Offsets that the reply translation reads back from the last block.
inline constexpr std::size_t kSupplementaryCode = 56;  // the tester's supplementary code
inline constexpr std::size_t kBertSetSeconds = 60;
inline constexpr std::size_t kBertSetMinutes = 61;
inline constexpr std::size_t kBertSetHours = 62;

}  // namespace devlink::blocks
