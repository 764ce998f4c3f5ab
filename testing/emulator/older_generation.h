#pragma once
// What the older tester generation does differently: it speaks protocol
// version 3 (the PC's remote-on has no option byte), sends measurement
// protocols as exactly two blocks, keeps every signal within its smaller
// frames, reports the incoming call with its byte fields, and tells the
// connection information (0x85) unasked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/emulator/tester_script.h"

namespace emulator {

inline constexpr int kOlderProtocolVersion = 3;
// The older tester's I frames carry at most 783 bytes from the address on:
// address and control take 3, so the information field has at most 780.
inline constexpr std::size_t kOlderMaxFrame = 783;
inline constexpr std::size_t kOlderMaxInformation = kOlderMaxFrame - 3;

// A version-4 protocol in two blocks of 300 and 500 bytes, zero after its
// blocks, as the older tester uploads it.
std::vector<Bytes> OlderProtocol(std::uint8_t marker = 0);
// A protocol whose first block holds no block the older PC knows: the PC
// refuses it and then its second block.
std::vector<Bytes> OlderProtocolWithoutKnownBlocks();
// Whether the information field of a signal fits the older tester's frames.
bool FitsOlderFrame(const Bytes& information);

// The script of an older tester: protocol version 3 and stored tests of two blocks.
TesterScript OlderGenerationScript();

// Connection information (unsolicited 0x85): the kind, then its bytes from byte 3.
Bytes ConnectionInfoBody(std::uint8_t kind, const Bytes& fields);
// Kind 1: byte 3, then a counted text (its length at byte 4, which may claim more than follows).
Bytes ConnectionInfoCounted(std::uint8_t value, std::uint8_t claimedLength, const std::string& text);
// Kind 2: a text from byte 3; kind 3: a counted text from byte 3.
Bytes ConnectionInfoText(const std::string& text);
Bytes ConnectionInfoShort(const std::string& text);

}  // namespace emulator
