#pragma once
// What the emulated tester answers: one entry per command or test, each able
// to pass, fail with a cause, or not answer at all. Tests change it through
// TesterEmulator::UpdateScript.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/emulator/tester_wire.h"

namespace emulator {

enum class Answer { Pass, Fail, Silent };

struct Verdict {
    Answer answer = Answer::Pass;
    std::uint8_t cause = 0;  // Fail: the tester's code (a status reply where the test has no cause field)

    static Verdict Passes() { return {}; }
    static Verdict Fails(std::uint8_t cause) { return {Answer::Fail, cause}; }
    static Verdict NoAnswer() { return {Answer::Silent, 0}; }
};

// Reply 0x82 to a line set-up; a detection (interface 128) reports
// `interfaceCode`, a set-up reports the interface it asked for.
struct LineFound {
    Verdict verdict;
    std::uint8_t interfaceCode = 1;
    std::uint8_t state = 7;
    std::array<std::uint8_t, 3> numbers = {1, 2, 0};  // body bytes 5, 6, 7
    std::uint16_t voltage = 96;
};

// Voltage and level as the tester writes them: 5 characters, decimal comma.
struct Layer1Result {
    Verdict verdict;
    std::uint8_t restriction = 0;
    std::string voltage = "40,12";
    std::string level = "-1,50";
};

struct Layer2Result {
    Verdict verdict;
    bool pointToMultipoint = true;
    bool pointToPoint = false;
};

// One report of a type-8 test (data call or bit error test). Percentages are
// hundredths.
struct BitErrorReport {
    std::uint8_t hours = 0, minutes = 0, seconds = 0;
    std::uint32_t errors = 0;
    std::uint8_t rateExponent = 0;
    std::uint16_t rateMantissa = 0;  // × 100
    std::uint16_t erroredSeconds = 0, severelyErrored = 0, unavailable = 0, degradedMinutes = 0;
};

// Type 8: the interim reports go out at once, or one every
// `reportIntervalMs` (the first says the call is up); the final report comes
// at the set time (`runToSetTime`) or when the PC breaks the test. Fail: one
// final report with `errorClass` and the cause.
struct BitErrorScript {
    Verdict verdict;
    std::uint8_t errorClass = 1;
    std::vector<BitErrorReport> interim = {BitErrorReport{}};
    bool runToSetTime = false;
    // With runToSetTime: the set time passes on the emulator's clock from the
    // test's start, as on a tester (a set time of 00:00, a continuous test,
    // then runs until broken); without it, it passes at once after the
    // interim reports.
    bool setTimeOnClock = false;
    // With setTimeOnClock: this often an interim report of the time run so
    // far (with the last figures), as a tester's display counts; 0: none.
    std::uint32_t elapsedEveryMs = 0;
    std::optional<BitErrorReport> final;  // else the set time (run to it) or the last interim's figures (broken)
    std::uint32_t reportIntervalMs = 0;   // between the reports; 0: all at once
};

struct ServiceScript {
    Verdict verdict;                          // every kind not listed
    std::map<std::uint8_t, Verdict> byKind;   // block byte 3 (0xFF: kind 16)
};

// Result pairs (status character, code) and the text of tester codes 21/23.
struct SupplementaryResult {
    std::vector<std::pair<char, std::uint8_t>> pairs;
    std::string text;
};

struct SupplementaryScript {
    Verdict verdict;  // Fail: every result "*" with the cause
    std::map<std::uint8_t, SupplementaryResult> byTesterCode;  // block byte 56
};

struct CallForwardEntry {
    std::uint8_t forwardType = 0;
    std::uint8_t service = 0;
    std::string number;
    std::string forwardTo;
};

// Interrogation (type 9): the entries, then the end reply; erase and
// register (types 14, 15): the end reply. Fail: end status 2 with the cause.
struct CallForwardScript {
    Verdict verdict;
    std::vector<CallForwardEntry> entries;
    std::uint8_t status = 0;  // 0 nothing active, 1 call forwarding active
};

// Reply 0x84: a text is sent (its flag set) when present.
struct CallNumbers {
    std::optional<std::string> first, second, third;
};

// Unsolicited 0x83. The byte fields at 30, 31, 58, 59 are read by the old build.
struct IncomingCall {
    std::uint8_t channel = 1;
    std::uint8_t bearer = 1;
    std::string calling = "0301234567";
    std::string called = "0307654321";
    std::string callingSub;
    std::string calledSub;
    std::array<std::uint8_t, 4> extra = {0, 0, 0, 0};
};

// A test stored in the handheld and the measurement protocol it uploads
// (the first chunk goes as 0xFD, the others as 0xFE).
struct StoredTest {
    std::uint8_t status = 1;  // 0 free, 1 used, 2 saved by the PC, 4 printed, 0xFF in use
    std::uint8_t lastSave = 0;
    std::uint8_t year = 26, month = 12, day = 17, hour = 9, minute = 30;
    std::vector<Bytes> protocol;
};

// A small version-4 protocol in two chunks: date, access and level blocks.
std::vector<Bytes> SampleProtocol(std::uint8_t marker = 0);
// The sample with a block of an id the tester never defines after the level
// block of its second chunk.
std::vector<Bytes> ProtocolWithUnknownBlock(std::uint8_t marker = 0);

struct TesterScript {
    int protocolVersion = 4;      // class-6 reply to the remote-on command
    bool answerRemoteOn = true;
    std::uint32_t replyDelayMs = 0;  // replies to configuration, test and stored-test commands come this much later
    Verdict configuration;        // termination: acknowledgement 0x81
    LineFound line;
    Verdict breakConfiguration;   // acknowledgement 0x81
    Verdict breakTest;            // break of a test other than type 8: status reply 0
    Layer1Result layer1;
    Layer2Result layer2;
    BitErrorScript bitError;
    ServiceScript service;
    SupplementaryScript supplementary;
    CallForwardScript callForwarding;
    std::optional<CallNumbers> callNumbersDuringTest;  // sent before each test's own replies
    std::vector<StoredTest> stored = {StoredTest{1, 0, 26, 12, 16, 14, 5, SampleProtocol(1)},
                                      StoredTest{2, 3, 26, 12, 17, 8, 45, SampleProtocol(2)}};
};

}  // namespace emulator
