#pragma once
// Where the values sit in the body of a tester's test reply (class 0x88, from
// its sequence byte): byte 0 sequence, byte 1 reply code, then by code. The
// live translation and the replay converter read them through the reply
// decoders (devlink/events/reply_decoders.h).
#include <array>
#include <cstddef>
#include <cstdint>

#include "devlink/connection/wire.h"
#include "devlink/files/result_layouts.h"

namespace devlink::wire {

// Reply codes (body byte kBodyCode); kCodeReport, kCodeForwardingEntry and
// kCodeCallNumbers are in wire.h.
inline constexpr std::uint8_t kCodeStatus = 1;
inline constexpr std::uint8_t kCodeLayer1 = 2;
inline constexpr std::uint8_t kCodeLayer2 = 3;
inline constexpr std::uint8_t kCodeSpeechAnswered = 5;
inline constexpr std::uint8_t kCodeService = 6;
inline constexpr std::uint8_t kCodeSupplementary = 7;
inline constexpr std::uint8_t kCodeForwardingEnd = 15;
inline constexpr std::uint8_t kCodeConfigured = 0x81;
inline constexpr std::uint8_t kCodeLineFound = 0x82;
inline constexpr std::uint8_t kCodeIncomingCall = 0x83;
inline constexpr std::uint8_t kCodeConnectionInfo = 0x85;

// Test status (code 1): byte 2.
inline constexpr std::size_t kStatusValue = 2;
inline constexpr std::uint8_t kStatusTester1 = 1;
inline constexpr std::uint8_t kLastStatusWithLocation = 5;

// Layer 1 (code 2): restriction index, then voltage and level.
inline constexpr Layer1Layout kLayer1Reply{.restriction = 3, .voltage = 4, .level = 10};

// Layer 2 (code 3): the point-to-multipoint and point-to-point flags.
inline constexpr std::size_t kLayer2MultipointFlag = 2;
inline constexpr std::size_t kLayer2PointFlag = 3;

// Service (code 6): a failed flag and the cause.
inline constexpr ServiceLayout kServiceReply{.failed = 2, .cause = 3};

// Supplementary services (code 7): (status character, code) pairs from byte
// 3; counted texts of the tester codes 23 and 21.
inline constexpr std::size_t kSupplementaryPairs = 3;
inline constexpr std::size_t kSupplementaryText23 = 11;
inline constexpr std::size_t kSupplementaryText21 = 34;
inline constexpr std::size_t kSupplementaryText21Max = 20;

// Reports (code 8) of the data call and the bit error test.
inline constexpr std::size_t kReportInterim = 2;  // not 0 while the test goes on
inline constexpr std::size_t kReportErrorClass = 3;
inline constexpr std::size_t kReportErrorCode = 4;
inline constexpr std::size_t kReportSeconds = 5;
inline constexpr std::size_t kReportMinutes = 6;
inline constexpr std::size_t kReportHours = 7;
// The G.821 figures.
inline constexpr BertFiguresLayout kBertReport{.errors = 16, .exponent = 20, .mantissa = 21, .percentages = {58, 54, 56, 62}};

// Line found (0x82).
inline constexpr std::size_t kLineInterface = 2;
inline constexpr std::size_t kLineState = 3;
inline constexpr std::array<std::size_t, 3> kLineNumbers{5, 6, 7};
inline constexpr std::size_t kLineVoltage = 8;

// Call forwarding (14: one entry; 15: the end).
inline constexpr std::size_t kForwardType = 2;
inline constexpr std::size_t kForwardService = 3;
inline constexpr std::size_t kForwardNumber = 4;
inline constexpr std::size_t kForwardNumberMax = 15;
inline constexpr std::size_t kForwardTo = 20;
inline constexpr std::size_t kForwardToMax = 25;
inline constexpr std::size_t kForwardStatus = 2;
inline constexpr std::size_t kForwardCause = 3;
// Forwarding status (16): the list goes on until its state byte is final.
inline constexpr std::size_t kForwardingStatus16State = 2;
inline constexpr std::uint8_t kForwardingStatus16Final = 4;

// Call numbers (0x84): a flag, then a counted text, three times.
inline constexpr std::array<std::size_t, 3> kCallNumberFlags{2, 31, 60};

// Incoming call (0x83, unsolicited).
inline constexpr std::size_t kCallFirstNumber = 2;
inline constexpr std::size_t kCallSecondNumber = 3;
inline constexpr std::size_t kCallCaller = 4;
inline constexpr std::size_t kCallCalled = 32;
inline constexpr std::size_t kCallText1 = 60;
inline constexpr std::size_t kCallText2 = 83;
inline constexpr std::size_t kCallTextMax = 20;

// A counted text: a length byte, then the characters.
inline constexpr std::size_t kCountedTextMax = 25;

// The stored-test list (class 0x8A).
inline constexpr std::uint8_t kListReply = 1;
inline constexpr std::size_t kListCount = 2;
inline constexpr std::size_t kListEntries = 3;

}  // namespace devlink::wire
