#pragma once
// The device-link protocol on the tester's side, byte by byte.
//
// Commands (signal 0xFD from the PC): data 0, class, uint16 LE length, body;
// the remote-on command is 0, 0x86, 1, option (older testers: 0, 0x86, 0).
// Replies (signal 0xFC to the PC): data 0, class, then for classes 0x88 and
// 0x8A a uint16 LE body length and the body: sequence, reply code, the
// code's fields; class 6 carries the protocol version in byte 2.
#include <cstdint>
#include <optional>
#include <span>

#include "testing/emulator/tester_script.h"
#include "testing/emulator/tester_wire.h"

namespace emulator {

namespace cls {
constexpr std::uint8_t kVersion = 6;        // tester to PC: protocol version
constexpr std::uint8_t kRemoteEnded = 7;    // tester to PC: remote mode ended
constexpr std::uint8_t kTestBlock = 8;      // PC to tester
constexpr std::uint8_t kConfiguration = 9;  // PC to tester
constexpr std::uint8_t kStoredTest = 10;    // PC to tester
constexpr std::uint8_t kRemoteOn = 0x86;    // PC to tester
constexpr std::uint8_t kTestReply = 0x88;   // tester to PC
constexpr std::uint8_t kStoredReply = 0x8A; // tester to PC
}  // namespace cls

namespace reply {
constexpr std::uint8_t kStatus = 1;
constexpr std::uint8_t kLayer1 = 2;
constexpr std::uint8_t kLayer2 = 3;
constexpr std::uint8_t kService = 6;
constexpr std::uint8_t kSupplementary = 7;
constexpr std::uint8_t kBitError = 8;
constexpr std::uint8_t kCallForwardEntry = 14;
constexpr std::uint8_t kCallForwardEnd = 15;
constexpr std::uint8_t kStoredList = 1;
constexpr std::uint8_t kConfigured = 0x81;
constexpr std::uint8_t kLineFound = 0x82;
constexpr std::uint8_t kIncomingCall = 0x83;
constexpr std::uint8_t kCallNumbers = 0x84;
}  // namespace reply

// Test types (block byte 1) and configuration commands (body byte 1).
namespace test {
constexpr std::uint8_t kBreak = 1, kLayer1 = 2, kLayer2 = 3, kService = 6, kSupplementary = 7, kBitError = 8,
                       kCallForwardQuery = 9, kCallForwardErase = 14, kCallForwardRegister = 15;
}  // namespace test
namespace config {
constexpr std::uint8_t kSetupLine = 1, kBreak = 2, kTermination = 3;
constexpr std::uint8_t kDetectInterface = 128;
}  // namespace config
namespace stored {
constexpr std::uint8_t kList = 1, kUpload = 2, kClear = 3;
}  // namespace stored

// Block offsets the tester reads.
constexpr std::size_t kBlockType = 1;
constexpr std::size_t kServiceKind = 3;
constexpr std::size_t kSupplementaryCode = 56;
constexpr std::size_t kSetMinutes = 61, kSetHours = 62;
constexpr std::size_t kLineSetupAt = 3;  // in a set-up-line body

constexpr std::uint8_t kAnySequence = 0xFF;  // a reply that belongs to whatever command runs

// A command from the PC, split.
struct Command {
    std::uint8_t cls = 0;
    Bytes body;             // from the sequence byte; the remote-on option alone for 0x86
    std::uint8_t Sequence() const { return body.empty() ? 0 : body[0]; }
    // The sequence a reply carries: the command's, except that 0 marks the
    // tester's unasked messages, so a command sent with 0 (a configuration
    // before any numbered command) is answered with kAnySequence.
    std::uint8_t ReplySequence() const { return Sequence() == 0 ? kAnySequence : Sequence(); }
    std::uint8_t Kind() const { return body.size() > 1 ? body[1] : 0; }  // test type, configuration or stored command
    std::uint8_t At(std::size_t i) const { return i < body.size() ? body[i] : 0; }
};
// Null for a signal that is no command; a length beyond the data is cut to it.
std::optional<Command> ParseCommand(const PcSignal& signal);

// Reply signal data.
Bytes ReplyData(std::uint8_t replyClass, std::span<const std::uint8_t> body);
Bytes VersionReplyData(int version);
Bytes RemoteEndedData();

// Reply bodies.
Bytes StatusBody(std::uint8_t seq, std::uint8_t status);
Bytes ConfiguredBody(std::uint8_t seq);
Bytes LineFoundBody(std::uint8_t seq, const LineFound& line, std::uint8_t interfaceCode);
Bytes Layer1Body(std::uint8_t seq, const Layer1Result& r);
Bytes Layer2Body(std::uint8_t seq, const Layer2Result& r);
Bytes ServiceBody(std::uint8_t seq, bool failed, std::uint8_t cause);
Bytes SupplementaryBody(std::uint8_t seq, std::uint8_t testerCode, const SupplementaryResult& r);
// How many results a supplementary reply carries for a tester code.
std::size_t SupplementaryResultCount(std::uint8_t testerCode);
Bytes BitErrorBody(std::uint8_t seq, const BitErrorReport& r, bool interim, std::uint8_t errorClass = 0,
                   std::uint8_t errorCode = 0);
Bytes CallForwardEntryBody(std::uint8_t seq, const CallForwardEntry& e);
Bytes CallForwardEndBody(std::uint8_t seq, std::uint8_t status, std::uint8_t cause);
Bytes CallNumbersBody(std::uint8_t seq, const CallNumbers& n);
Bytes IncomingCallBody(const IncomingCall& call);
Bytes StoredListBody(std::uint8_t seq, std::span<const StoredTest> tests);

}  // namespace emulator
