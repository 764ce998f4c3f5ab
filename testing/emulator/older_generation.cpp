/*
 * Builds the test data of the older tester generation: whole measurement protocols, a ready script
 * and connection-information bodies. PutBlock appends one block at a time, and OlderProtocol pads
 * the results with zeros to their fixed sizes. The script stores two such protocols, which the
 * emulator then uploads like those of a newer tester.
 */
#include "testing/emulator/older_generation.h"

#include <algorithm>

#include "testing/emulator/tester_replies.h"

namespace emulator {
namespace {

constexpr std::uint8_t kBlockVersion = 4;
constexpr std::size_t kFirstBlockBytes = 300;
constexpr std::size_t kSecondBlockBytes = 500;
// Blocks of the older tester: id and size.
constexpr std::uint8_t kDateBlock = 1, kAccessBlock = 3, kLevelBlock = 5, kSupplementaryBlock = 7;
constexpr std::size_t kDateBytes = 6, kAccessBytes = 5, kLevelBytes = 13, kSupplementaryBytes = 38;
constexpr std::uint8_t kBlockUnknownToTheOlderPc = 40;

constexpr std::uint8_t kConnectionInfo = 0x85;
constexpr std::uint8_t kKindCounted = 1, kKindText = 2, kKindShort = 3;

void PutBlock(Bytes& out, std::uint8_t id, std::size_t size, std::uint8_t marker) {
    const std::size_t at = out.size();
    // Size counts the id byte. The marker fills the whole new block first, then the id replaces
    // its first byte.
    out.resize(at + size, marker);
    out[at] = id;
}

}  // namespace

std::vector<Bytes> OlderProtocol(std::uint8_t marker) {
    Bytes first{kBlockVersion, 0, 0, 0};
    PutBlock(first, kDateBlock, kDateBytes, marker);
    PutBlock(first, kAccessBlock, kAccessBytes, marker);
    // Four head bytes and blocks of 6 and 5 bytes end at byte 15; bytes 15 to 299 are 0.
    first.resize(kFirstBlockBytes, 0);
    Bytes second;
    PutBlock(second, kLevelBlock, kLevelBytes, marker);
    PutBlock(second, kSupplementaryBlock, kSupplementaryBytes, marker);
    second.resize(kSecondBlockBytes, 0);
    return {first, second};
}

std::vector<Bytes> OlderProtocolWithoutKnownBlocks() {
    std::vector<Bytes> blocks = OlderProtocol();
    // Byte 4, right behind the four head bytes, is the id of the date block.
    blocks[0][4] = kBlockUnknownToTheOlderPc;
    return blocks;
}

bool FitsOlderFrame(const Bytes& information) { return information.size() <= kOlderMaxInformation; }

TesterScript OlderGenerationScript() {
    TesterScript script;
    script.protocolVersion = kOlderProtocolVersion;
    // The markers 1 and 2 differ, so a test can tell from the bytes which protocol was uploaded.
    script.stored = {StoredTest{1, 0, 26, 12, 16, 14, 5, OlderProtocol(1)},
                     StoredTest{2, 3, 26, 12, 17, 8, 45, OlderProtocol(2)}};
    return script;
}

Bytes ConnectionInfoBody(std::uint8_t kind, const Bytes& fields) {
    const Bytes head{0, kConnectionInfo, kind};  // unsolicited
    Bytes b(head.size() + fields.size());
    // The inner copy returns the position after the head, so the fields start at byte 3.
    std::copy(fields.begin(), fields.end(), std::copy(head.begin(), head.end(), b.begin()));
    return b;
}

Bytes ConnectionInfoCounted(std::uint8_t value, std::uint8_t claimedLength, const std::string& text) {
    // The claimed length is written unchecked on purpose: "12" with a claim of 5 gives a count of
    // 5 before two characters.
    Bytes fields{value, claimedLength};
    fields.insert(fields.end(), text.begin(), text.end());
    return ConnectionInfoBody(kKindCounted, fields);
}

Bytes ConnectionInfoText(const std::string& text) { return ConnectionInfoBody(kKindText, Bytes(text.begin(), text.end())); }

Bytes ConnectionInfoShort(const std::string& text) {
    // The count is one byte, so the text must not exceed 255 characters.
    Bytes fields{static_cast<std::uint8_t>(text.size())};
    fields.insert(fields.end(), text.begin(), text.end());
    return ConnectionInfoBody(kKindShort, fields);
}

}  // namespace emulator
