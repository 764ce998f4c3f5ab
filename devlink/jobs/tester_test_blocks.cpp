/*
 * Turns the arguments of one test request into the fixed-size byte block that the connection
 * takes. A builder starts from a zeroed block with its type byte set, writes fields at fixed
 * offsets through the Put helpers and returns the block by value, so no state survives a call.
 * Texts longer than their field are cut, and selectors outside their table either fall back to a
 * fixed value or yield nothing, which leaves the refusal to the caller. Order matters where the
 * supplementary builder copies bytes it wrote earlier and where the forwarding registration
 * retypes a finished erase block.
 */
#include "devlink/jobs/tester_test_blocks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/byte_order.h"

namespace devlink::blocks {
namespace {

constexpr std::size_t kType = 1;

// Counted number fields: a length byte, the characters, zeros after them.
constexpr std::size_t kCounted24Max = 24;
constexpr std::size_t kCounted14Max = 14;

// The fields most blocks share.
constexpr std::size_t kMode = 2;      // direction, channel, 1, forward type
constexpr std::size_t kKind = 3;      // 1, service index, kind, bearer kind, service
constexpr std::size_t kFirstNumber = 4;
// A counted field of 24 takes 26 bytes: length at 4, characters at 5 to 28, a zero at 29, so the
// second number begins at 30 and ends with its zero at 55.
constexpr std::size_t kSecondNumber = 30;

// Data call and bit error test (type 8).
constexpr std::uint8_t kDirectionB1CallsB2 = 1;
constexpr std::uint8_t kDirectionB2CallsB1 = 2;
constexpr std::uint8_t kNoDirection = 0;
constexpr std::uint8_t kCallOneChannel = 1;
constexpr std::size_t kCallPattern = 57;
constexpr std::size_t kCallFixed16 = 58;
constexpr std::uint16_t kCallFixed16Value = 0xFF00;
constexpr std::size_t kCallMinutes = kBertSetMinutes;
constexpr std::size_t kCallHours = kBertSetHours;
constexpr std::size_t kCallFixed63 = 63;
constexpr std::uint8_t kCallFixed63Value = 7;
constexpr std::size_t kCallFrameSize = 64;
constexpr std::uint16_t kCallFrameSizeValue = 1500;
constexpr std::size_t kCallFixed69 = 69;
constexpr std::uint8_t kCallFixed69Value = 1;
constexpr std::uint8_t kDataCallPattern = 0;
constexpr std::uint8_t kDataCallMinutes = 1;
constexpr std::uint8_t kDataCallHours = 0;

constexpr std::uint8_t kNoChannel = 0xFF;  // channel byte of channel 0
constexpr std::int32_t kB1Channel = 1;
constexpr std::int32_t kBertServices = 16;
// Indexed by the request's pattern index: 0 gives 10, 1 gives 0 and 2 gives 2. An index outside
// the table gets 10, the same as index 0.
constexpr std::array<std::uint8_t, 3> kPatternCodes{10, 0, 2};
constexpr std::uint8_t kDefaultPatternCode = 10;

// Services (type 6).
constexpr std::uint8_t kServiceMark = 1;
constexpr std::int32_t kListedServices = 16;  // kinds 0 to 15
constexpr std::uint8_t kTemplateKindCode = 0xFF;
constexpr std::size_t kBearerCapability = 56;
constexpr std::size_t kBearerCapabilityBytes = 12;
constexpr std::size_t kTemplateSize = 16;
// A length byte and the octets of a bearer capability element.
constexpr std::array<std::array<std::uint8_t, kTemplateSize>, 5> kBearerTemplates{{
    {0x03, 0x80, 0x90, 0xA3},
    {0x02, 0x88, 0x90},
    {0x03, 0x90, 0x90, 0xA3},
    {0x02, 0x91, 0x90},
    {0x03, 0x91, 0x90, 0xA5},
}};
// The high layer compatibility element: length, coding octet, characteristics.
constexpr std::size_t kHighLayer = 83;
constexpr std::uint8_t kHighLayerLength = 2;
constexpr std::uint8_t kHighLayerCoding = 0x91;
constexpr std::int32_t kHighLayerCharacteristics = 0x80;

// Supplementary services (type 7).
constexpr std::uint8_t kSupplementaryMark = 1;
constexpr std::int32_t kBearerKinds = 5;
constexpr std::size_t kSupplementaryData = 57;
constexpr std::size_t kSupplementarySpeech = 58;

struct CodeRow {
    std::int32_t caller;
    std::uint8_t tester;
};
// The two numberings differ, so a caller code must not go into a block untranslated. Caller 3
// becomes tester code 0, which makes 0 a valid result and not a sign of a miss.
constexpr std::array<CodeRow, 20> kSupplementaryCodes{{
    {0, 3},   {1, 23},  {2, 21},  {3, 0},   {4, 1},   {5, 13},  {6, 5},   {7, 19},  {8, 8},   {9, 24},
    {10, 4},  {11, 9},  {12, 11}, {13, 10}, {14, 12}, {15, 14}, {16, 16}, {17, 22}, {18, 25}, {19, 18},
}};
constexpr std::array<std::uint8_t, 4> kCodesWithSpeechNumber{5, 14, 16, 24};
constexpr std::uint8_t kCodeUserText = 21;
constexpr std::uint8_t kCodeUserToUser = 22;
constexpr std::uint8_t kCodeOwnNumber = 23;
constexpr std::uint8_t kCodeOlderOwnNumber = 4;  // the older tester takes the number with this code too

// Tester code 21: the user text, a fixed pair, then a copy of all three.
constexpr std::size_t kUserTextMax = 20;
constexpr std::size_t kUserTextLength = 57;
constexpr std::size_t kUserText = 58;
constexpr std::size_t kUserTextTrailer = kUserText + kUserTextMax;  // 78
constexpr std::uint8_t kUserTextTrailerValue = 2;
constexpr std::size_t kUserTextPart = kUserTextTrailer + 2 - kUserTextLength;  // 57 .. 79
constexpr std::size_t kUserTextCopy = 80;

// Tester code 22: the user-to-user template.
constexpr std::size_t kUserToUser = 57;
constexpr std::size_t kUserToUserSize = 130;
constexpr std::uint8_t kUserToUserLength = 25;
constexpr std::string_view kUserToUserText = "Lintor user to user info  ";
constexpr std::size_t kUserToUserTextOffset = 2;

// Call forwarding (types 9, 14, 15).
constexpr std::size_t kQueryNumber = 2;
constexpr std::size_t kForwardNumber = 4;
constexpr std::size_t kForwardTo = 20;

// Builders write only the bytes they need, so the zero fill here supplies the padding after short
// texts and the value of each field left alone.
TestBlockBytes Block(std::uint8_t type) {
    TestBlockBytes block{};
    block[kType] = type;
    return block;
}

std::uint8_t Low(std::int32_t value) {
    return static_cast<std::uint8_t>(value);
}

void PutChars(TestBlockBytes& block, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The zero byte after the characters, where the field has one, is already there.
void PutCounted(TestBlockBytes& block, std::size_t offset, std::string_view text, std::size_t max) {
    // The length byte counts what was kept, not what was passed: a 30-character number goes out as
    // its first 24 with length 24.
    const std::string_view kept = text.substr(0, std::min(text.size(), max));
    block[offset] = static_cast<std::uint8_t>(kept.size());
    PutChars(block, offset + 1, kept);
}

void PutCounted24(TestBlockBytes& block, std::size_t offset, std::string_view text) {
    PutCounted(block, offset, text, kCounted24Max);
}

// What the data call and the bit error test share after the two numbers.
void PutCallTail(TestBlockBytes& block, std::uint8_t pattern, std::uint8_t minutes, std::uint8_t hours) {
    block[kCallPattern] = pattern;
    platform::PutU16(block, kCallFixed16, kCallFixed16Value);
    block[kCallMinutes] = minutes;
    block[kCallHours] = hours;
    block[kCallFixed63] = kCallFixed63Value;
    platform::PutU16(block, kCallFrameSize, kCallFrameSizeValue);
    block[kCallFixed69] = kCallFixed69Value;
}

// Digits at the start of `text`, as one byte.
std::optional<std::uint8_t> ByteNumber(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    unsigned value = 0;
    // from_chars accepts no sign for an unsigned value, so "-1" fails just as an empty text does,
    // and a number too big for unsigned comes back as an error. The test below also turns down 256
    // and above.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || value > std::numeric_limits<std::uint8_t>::max()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return static_cast<std::uint8_t>(value);
}

}  // namespace

TestBlockBytes Layer1() {
    return Block(kTypeLayer1);
}

TestBlockBytes Layer2() {
    return Block(kTypeLayer2);
}

// Direction 1 swaps the numbers, so the first field holds the calling side's number: B2's, with
// B1's second. Any direction but 0 and 1 keeps the B1 order and sends 0 as the direction byte.
TestBlockBytes DataCall(std::int32_t direction, const CallNumbers& numbers) {
    TestBlockBytes block = Block(kTypeCall);
    const bool reverse = direction == 1;
    block[kMode] = direction == 0 ? kDirectionB1CallsB2 : reverse ? kDirectionB2CallsB1 : kNoDirection;
    block[kKind] = kCallOneChannel;
    PutCounted24(block, kFirstNumber, reverse ? numbers.b2 : numbers.b1);
    PutCounted24(block, kSecondNumber, reverse ? numbers.b1 : numbers.b2);
    PutCallTail(block, kDataCallPattern, kDataCallMinutes, kDataCallHours);
    return block;
}

// Kinds 0 to 15 go into the block as they are. Kind 16 sends 0xFF there and adds the template and
// compatibility fields; only then do value and templateIndex count. For kind 16, template 1 and
// value 1, byte 56 onward reads 02 88 90 and bytes 83 to 85 read 02 91 81.
std::optional<TestBlockBytes> Service(std::int32_t kind, std::int32_t value, std::int32_t templateIndex,
                                      const CallNumbers& numbers) {
    if (kind < 0 || kind > kServiceByTemplate) return std::nullopt;
    TestBlockBytes block = Block(kTypeService);
    block[kMode] = kServiceMark;
    block[kKind] = kind < kListedServices ? Low(kind) : kTemplateKindCode;
    PutCounted24(block, kFirstNumber, numbers.b1);
    PutCounted24(block, kSecondNumber, numbers.b2);
    if (kind == kServiceByTemplate) {
        const bool listed = templateIndex >= 0 && templateIndex < static_cast<std::int32_t>(kBearerTemplates.size());
        const auto& capability = kBearerTemplates[listed ? static_cast<std::size_t>(templateIndex) : 0];
        std::copy_n(capability.begin(), kBearerCapabilityBytes, block.begin() + kBearerCapability);
        block[kHighLayer] = kHighLayerLength;
        block[kHighLayer + 1] = kHighLayerCoding;
        block[kHighLayer + 2] = Low(kHighLayerCharacteristics + value);
    }
    return block;
}

std::optional<std::uint8_t> SupplementaryTesterCode(std::int32_t callerCode) {
    for (const CodeRow& row : kSupplementaryCodes)
        if (row.caller == callerCode) return row.tester;
    return std::nullopt;
}

// Fills the fields that the codes share, then at most one of three layouts from byte 57 on, picked
// by the tester code. Other codes add nothing more.
TestBlockBytes Supplementary(std::uint8_t testerCode, std::int32_t bearerKind, std::string_view number,
                             std::string_view userText, const CallNumbers& numbers, bool numberForCode4) {
    TestBlockBytes block = Block(kTypeSupplementary);
    block[kMode] = kSupplementaryMark;
    block[kKind] = bearerKind >= 0 && bearerKind < kBearerKinds ? Low(bearerKind) : 0;
    PutCounted24(block, kFirstNumber, numbers.b1);
    const bool ownNumber = testerCode == kCodeOwnNumber || (numberForCode4 && testerCode == kCodeOlderOwnNumber);
    PutCounted24(block, kSecondNumber, ownNumber ? number : numbers.b2);
    block[kSupplementaryCode] = testerCode;

    if (std::find(kCodesWithSpeechNumber.begin(), kCodesWithSpeechNumber.end(), testerCode) !=
        kCodesWithSpeechNumber.end()) {
        // Reads back the bearer kind already checked above, so an out-of-range kind is 0 in both
        // places; the kind byte has to be written first.
        block[kSupplementaryData] = block[kKind];
        PutCounted24(block, kSupplementarySpeech, numbers.speech);
    } else if (testerCode == kCodeUserText) {
        const std::string_view text = userText.substr(0, std::min(userText.size(), kUserTextMax));
        block[kUserTextLength] = static_cast<std::uint8_t>(text.size());
        PutChars(block, kUserText, text);
        block[kUserTextTrailer] = kUserTextTrailerValue;
        // Must come after the length, text and trailer, since it duplicates them. With "abc", byte
        // 57 holds 3, 58 to 60 the letters, 78 the value 2, and 80 to 102 repeat it all; source
        // and target do not overlap.
        std::copy_n(block.begin() + kUserTextLength, kUserTextPart, block.begin() + kUserTextCopy);
    } else if (testerCode == kCodeUserToUser) {
        static_assert(kUserToUser + kUserToUserSize == kTestBlockSize);
        block[kUserToUser + 1] = kUserToUserLength;
        PutChars(block, kUserToUser + kUserToUserTextOffset, kUserToUserText);
    }
    return block;
}

// Both numbers must parse or neither counts: "1:30" gives 1 hour and 30 minutes, while "1", "1:"
// and "300:10" give 0 and 0. The minutes are not held below 60, and text after them is ignored, so
// "0:90x" gives 0 and 90.
Duration ParseDuration(std::string_view text) {
    const std::optional<std::uint8_t> hours = ByteNumber(text);
    if (!hours || text.empty() || text.front() != ':') return {};
    text.remove_prefix(1);
    const std::optional<std::uint8_t> minutes = ByteNumber(text);
    if (!minutes) return {};
    return {*hours, *minutes};
}

// Channel 0 sends 0xFF as its channel byte and an empty first number. Channel 1 takes B1's number;
// other values go out as their low byte with B2's number.
TestBlockBytes Bert(const BertRequest& request, const CallNumbers& numbers) {
    TestBlockBytes block = Block(kTypeCall);
    block[kMode] = request.channel == 0 ? kNoChannel : Low(request.channel);
    block[kKind] = request.serviceIndex >= 0 && request.serviceIndex < kBertServices ? Low(request.serviceIndex) : 0;
    const std::string_view channelNumber =
        request.channel == 0 ? std::string_view{} : request.channel == kB1Channel ? numbers.b1 : numbers.b2;
    PutCounted24(block, kFirstNumber, channelNumber);
    PutCounted24(block, kSecondNumber, request.number);
    const bool listed =
        request.patternIndex >= 0 && request.patternIndex < static_cast<std::int32_t>(kPatternCodes.size());
    const std::uint8_t pattern =
        listed ? kPatternCodes[static_cast<std::size_t>(request.patternIndex)] : kDefaultPatternCode;
    // Minutes go before hours here, the reverse of Duration's fields. Both are single bytes, so a
    // swap would compile unnoticed.
    PutCallTail(block, pattern, request.duration.minutes, request.duration.hours);
    return block;
}

TestBlockBytes ForwardingQuery(std::string_view number) {
    TestBlockBytes block = Block(kTypeForwardingQuery);
    PutCounted24(block, kQueryNumber, number);
    return block;
}

TestBlockBytes ForwardingErase(std::int32_t forwardType, std::int32_t service, std::string_view number) {
    TestBlockBytes block = Block(kTypeForwardingErase);
    block[kMode] = Low(forwardType);
    block[kKind] = Low(service);
    PutCounted(block, kForwardNumber, number, kCounted14Max);
    return block;
}

// Shares the erase block's bytes except the type, then adds the target number: length at 20, up to
// 24 characters from 21. The 14-character limit on the first number ends it at byte 18, clear of
// that field.
TestBlockBytes ForwardingRegister(std::int32_t forwardType, std::int32_t service, std::string_view number,
                                  std::string_view forwardTo) {
    TestBlockBytes block = ForwardingErase(forwardType, service, number);
    block[kType] = kTypeForwardingRegister;
    PutCounted24(block, kForwardTo, forwardTo);
    return block;
}

}  // namespace devlink::blocks
