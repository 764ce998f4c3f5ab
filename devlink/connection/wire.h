#pragma once
// The tester's command and reply signals: encodings of every command the
// connection sends, and the decoding helpers for what comes back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "devlink/profile.h"
#include "x75port/x75port.h"

namespace devlink::wire {

// Signal codes.
inline constexpr std::uint8_t kCommandSignal = 0xFD;  // every command to the tester
inline constexpr std::uint8_t kReplySignal = 0xFC;    // every reply of the tester

// Command classes (data byte 1 of a command).
inline constexpr std::uint8_t kClassTestBlock = 8;
inline constexpr std::uint8_t kClassConfiguration = 9;
inline constexpr std::uint8_t kClassStoredTest = 10;
inline constexpr std::uint8_t kClassRemoteOn = 0x86;

// Configuration commands (after the sequence number).
inline constexpr std::uint8_t kConfigSetupLine = 1;
inline constexpr std::uint8_t kConfigBreak = 2;
inline constexpr std::uint8_t kConfigTermination = 3;

// Reply classes (data byte 1 of a reply).
inline constexpr std::uint8_t kReplyVersion = 6;
inline constexpr std::uint8_t kReplyRemoteEnded = 7;
inline constexpr std::uint8_t kReplyTest = 0x88;
inline constexpr std::uint8_t kReplyStoredTest = 0x8A;

// Offsets in a reply signal's data.
inline constexpr std::size_t kReplyClassOffset = 1;
inline constexpr std::size_t kReplyVersionOffset = 2;
inline constexpr std::size_t kReplyBodyOffset = 4;
inline constexpr std::size_t kReplyMinimum = 2;  // shorter replies are ignored

// Offsets in a reply body.
inline constexpr std::size_t kBodySequence = 0;
inline constexpr std::size_t kBodyCode = 1;

// Reply codes the routing looks at.
inline constexpr std::uint8_t kCodeReport = 8;             // data call / bit error report
inline constexpr std::uint8_t kCodeForwardingEntry = 14;   // one call-forwarding entry
inline constexpr std::uint8_t kCodeForwardingStatus16 = 16;
inline constexpr std::uint8_t kCodeCallNumbers = 0x84;

// Sequence numbers run 1 to 254; 0 marks unsolicited replies, 0xFF belongs to the running command.
inline constexpr std::uint8_t kSequenceUnsolicited = 0;
inline constexpr std::uint8_t kSequenceAny = 0xFF;
inline constexpr std::uint8_t kSequenceLast = 254;
std::uint8_t NextSequence(std::uint8_t last);

// Test block types with their parameter lengths; n = length + 2 bytes are sent.
inline constexpr std::uint8_t kTestBreak = 1;
std::size_t TestBlockSendLength(std::uint8_t type);

// Command data (the data of one kCommandSignal record).
std::vector<std::uint8_t> TestBlockCommand(std::span<const std::uint8_t> block);
std::vector<std::uint8_t> SetupLineCommand(std::uint8_t sequence, const LineSetup& setup);
std::vector<std::uint8_t> BreakConfigurationCommand(std::uint8_t sequence);
std::vector<std::uint8_t> TerminationCommand(std::uint8_t sequence, std::uint8_t on, std::uint8_t value);
std::vector<std::uint8_t> StoredTestCommand(std::uint8_t sequence, std::uint8_t command, std::uint8_t index);
std::vector<std::uint8_t> RemoteOnCommand(const Profile& profile, std::uint8_t option);

// A whole SignalRecord of code `code` for device `id` with `data`: reserved
// word 0xFFFFFFFF and time bytes 0xFF, as the link library expects of callers.
std::vector<std::uint8_t> BuildSignal(DeviceIdValue id, std::uint8_t code, std::span<const std::uint8_t> data);

// The data of a received record, never longer than what its length field says.
std::span<const std::uint8_t> SignalBytes(const SignalRecord& record);

// Copies `bytes` into a zero-filled buffer of N bytes: decoding past the
// real end reads zeros.
template <std::size_t N>
std::array<std::uint8_t, N> ZeroPadded(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, N> out{};
    const std::size_t n = bytes.size() < N ? bytes.size() : N;
    for (std::size_t i = 0; i < n; ++i) out[i] = bytes[i];
    return out;
}

using ReplyBody = std::array<std::uint8_t, COMM_REPLY_BODY_SIZE>;
// The body of a reply signal's data (from its sequence byte), zero after the reply.
ReplyBody CopyReplyBody(std::span<const std::uint8_t> replyData);

// Identification (PC_DEVICE_INFO_I): the device type this library drives
// and the identity text made from the kept bytes.
inline constexpr std::uint16_t kTesterDeviceType = 3;
inline constexpr std::size_t kIdentificationKeep = 71;
using Identification = std::array<std::uint8_t, kIdentificationKeep>;
std::uint16_t IdentificationDeviceType(const Identification& id);
std::string IdentityText(const Identification& id);

// Link status (PC_LINK_STATUS_I): remote mode ends on every one carrying
// 1 in bytes 1-4; the link is up when the status (bytes 5-8) is 1.
struct LinkStatus {
    bool endsRemote;
    bool linkUp;
};
LinkStatus DecodeLinkStatus(std::span<const std::uint8_t> data);

}  // namespace devlink::wire
