#pragma once
// Where the replay converter finds its values inside the measurement blocks
// it reads (byte 0 is the block's id byte). Each block's minimum is the
// length it must have to hold every value read from it: a shorter block,
// as a version-5 record may be, counts as absent.
//
// The tester stores some results as it sends them live: the service pairs
// read like a service reply's failed flag and cause, the level block holds
// the layer 1 texts, and the bit error figures sit as in a report, so these
// layouts use the types of result_layouts.h, as the replies do.
#include <array>
#include <cstddef>
#include <cstdint>

#include "devlink/files/result_layouts.h"

namespace devlink::measure {

// Block ids the converter reads.
inline constexpr std::uint8_t kDateBlock = 1;           // MP_ID_DATE_TYPE
inline constexpr std::uint8_t kAccessBlock = 3;         // MP_ACCESS_TYPE
inline constexpr std::uint8_t kLevelBlock = 5;          // MP_LEVEL_TYPE
inline constexpr std::uint8_t kServiceBlock = 32;       // MP_SERVICE_19_TEST_TYPE
inline constexpr std::uint8_t kConfigBlock = 33;        // MP_CONFIG_TYPE(S19)
inline constexpr std::uint8_t kSupplementaryBlock = 34; // MP_SUPPL_SERV_TEST_04_TYPE
inline constexpr std::uint8_t kBertBlock = 37;          // MP_BERT_G821_G826_01_TYPE

// Date block: three date parts, hour and minute.
inline constexpr std::array<std::size_t, 3> kDateParts{1, 2, 3};
inline constexpr std::size_t kDateHour = 4;
inline constexpr std::size_t kDateMinute = 5;
inline constexpr std::size_t kDateMinimum = kDateMinute + 1;

// Access block: the access code and the layer 2 mode.
inline constexpr std::size_t kAccessCode = 1;
inline constexpr std::size_t kAccessLayer2Mode = 2;
inline constexpr std::size_t kAccessMinimum = kAccessLayer2Mode + 1;

// Level block: level text, restriction index, voltage text.
inline constexpr Layer1Layout kLevelLayout{.restriction = 7, .voltage = 8, .level = 2};
inline constexpr std::size_t kLevelMinimum = kLevelLayout.voltage + kLayer1ValueChars;

// Service block: 16 (failed flag, cause) pairs from byte 2.
inline constexpr std::size_t kServiceResults = 16;
inline constexpr std::size_t kServicePairs = 2;
inline constexpr std::size_t kPairSize = 2;
constexpr ServiceLayout ServicePair(std::size_t i) {
    return {.failed = kServicePairs + kPairSize * i, .cause = kServicePairs + kPairSize * i + 1};
}
inline constexpr std::size_t kServiceMinimum = ServicePair(kServiceResults - 1).cause + 1;

// Configuration block: two counted numbers (length byte, characters) and the service kind.
inline constexpr std::size_t kConfigB1Number = 1;
inline constexpr std::size_t kConfigSpeechNumber = 27;
inline constexpr std::size_t kConfigNumberLongest = 25;  // a longer length byte counts as kConfigNumberCut
inline constexpr std::size_t kConfigNumberCut = 24;
inline constexpr std::size_t kConfigServiceKind = 53;
inline constexpr std::size_t kConfigMinimum = kConfigServiceKind + 1;

// Supplementary block: (status character, code) pairs from byte 2, by result index.
inline constexpr std::size_t kSupplementaryPairs = 2;
inline constexpr std::size_t kSupplementaryLastIndex = 34;
inline constexpr std::size_t kSupplementaryMinimum = kSupplementaryPairs + kPairSize * kSupplementaryLastIndex + 2;

// Bit error block.
inline constexpr std::size_t kBertUnavailable = 1;  // not 0: no bit error test in the file
inline constexpr std::size_t kBertFailed = 2;
inline constexpr std::size_t kBertFailureCode = 3;
inline constexpr std::size_t kBertRunSeconds = 4;
inline constexpr std::size_t kBertMinutes = 5;
inline constexpr std::size_t kBertHours = 6;
inline constexpr std::size_t kBertChannels = 12;  // uint32, bit n-1 set: channel Bn
inline constexpr BertFiguresLayout kBertFigures{.errors = 24, .exponent = 28, .mantissa = 29, .percentages = {66, 62, 64, 70}};
inline constexpr std::size_t kBertMinimum = kBertFigures.percentages[3] + 2;

}  // namespace devlink::measure
