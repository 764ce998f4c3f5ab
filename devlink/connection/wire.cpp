/*
 * Builds the byte strings sent to the tester and reads values out of those it returns. A command
 * body is put behind a common head by Command, except for remote-on, and BuildSignal can wrap data
 * in a signal record header for the link. The functions keep no state: the caller holds the last
 * sequence number, asks NextSequence for the following one and passes it in. The decoders work on
 * fixed-size arrays, so short input is brought to full size before fields are read.
 */
#include "devlink/connection/wire.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "platform/byte_order.h"

namespace devlink::wire {
namespace {

constexpr std::uint8_t kCommandLead = 0;  // byte 0 of every command
constexpr std::size_t kCommandLengthAt = 2;
constexpr std::size_t kCommandHead = 4;   // lead, class, 16-bit length

// Parameter lengths of the test types that have one.
struct TestType {
    std::uint8_t type;
    std::size_t parameterLength;
};
// The lengths leave out the two head bytes: type 6 has 85 parameter bytes and is sent as 87. A new
// test type needs an entry here, or only its sequence byte is sent.
constexpr std::array<TestType, 14> kTestTypes{{
    {1, 1},   {2, 1},   {3, 1},   {6, 85},  {7, 185}, {8, 68},  {9, 26},
    {10, 27}, {11, 27}, {12, 1},  {13, 1},  {14, 18}, {15, 44}, {16, 51},
}};
constexpr std::size_t kBlockHead = 2;   // sequence, type
constexpr std::size_t kUnknownTypeSend = 1;  // only the sequence byte

std::vector<std::uint8_t> Command(std::uint8_t commandClass, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> data(kCommandHead + body.size());
    data[0] = kCommandLead;
    data[1] = commandClass;
    // The length counts the body alone: a 3-byte body makes a 7-byte command with length 3. The
    // field has 16 bits, so a body must stay below 65536 bytes.
    platform::PutU16(data, kCommandLengthAt, static_cast<std::uint16_t>(body.size()));
    std::copy(body.begin(), body.end(), data.begin() + kCommandHead);
    return data;
}

// Identification offsets.
constexpr std::size_t kIdSerial = 2;
constexpr std::size_t kIdSoftware1 = 12;
constexpr std::size_t kIdSoftware2 = 14;
constexpr std::size_t kIdDeviceType = 16;
constexpr std::size_t kIdSoftware3 = 18;
constexpr std::size_t kIdHardware = 33;  // four bytes


}  // namespace

std::uint8_t NextSequence(std::uint8_t last) {
    // Wraps to 1 and not to 0; a last number of 0 also gives 1.
    return last >= kSequenceLast ? 1 : static_cast<std::uint8_t>(last + 1);
}

std::size_t TestBlockSendLength(std::uint8_t type) {
    for (const TestType& t : kTestTypes)
        if (t.type == type) return t.parameterLength + kBlockHead;
    return kUnknownTypeSend;
}

std::vector<std::uint8_t> TestBlockCommand(std::span<const std::uint8_t> block) {
    return Command(kClassTestBlock, block);
}

std::vector<std::uint8_t> SetupLineCommand(std::uint8_t sequence, const LineSetup& setup) {
    // Three head bytes, then the eight setup values in the order they are sent. Too few values
    // would still compile and leave zeros at the end, so the list must match LINE_SETUP_SIZE.
    const std::array<std::uint8_t, 3 + LINE_SETUP_SIZE> body{
        sequence,          kConfigSetupLine,  0,
        setup.interfaceCode, setup.mode,      setup.layer1Role, setup.layer2Activation,
        setup.protocol,    setup.briResistor, setup.priResistor, setup.uLineCode};
    return Command(kClassConfiguration, body);
}

std::vector<std::uint8_t> BreakConfigurationCommand(std::uint8_t sequence) {
    const std::array<std::uint8_t, 3> body{sequence, kConfigBreak, 0};
    return Command(kClassConfiguration, body);
}

std::vector<std::uint8_t> TerminationCommand(std::uint8_t sequence, std::uint8_t on, std::uint8_t value) {
    const std::array<std::uint8_t, 5> body{sequence, kConfigTermination, 0, on, value};
    return Command(kClassConfiguration, body);
}

std::vector<std::uint8_t> StoredTestCommand(std::uint8_t sequence, std::uint8_t command, std::uint8_t index) {
    const std::array<std::uint8_t, 3> body{sequence, command, index};
    return Command(kClassStoredTest, body);
}

std::vector<std::uint8_t> RemoteOnCommand(const Profile& profile, std::uint8_t option) {
    constexpr std::uint8_t kRemoteOn = 1;
    // This command has no length field, so it does not go through Command: four bytes with the
    // option, three without, where option is ignored.
    if (profile.remoteOnHasOption) return {kCommandLead, kClassRemoteOn, kRemoteOn, option};
    return {kCommandLead, kClassRemoteOn, 0};
}

std::vector<std::uint8_t> BuildSignal(DeviceIdValue id, std::uint8_t code, std::span<const std::uint8_t> data) {
    constexpr std::uint32_t kCallerReserved = 0xFFFFFFFF;
    constexpr std::uint32_t kCallerTimeWord = 0xFFFFFFFF;
    // The time words lie in a nested struct, so their place is the offset of time plus the offset
    // within PackedTime.
    constexpr std::size_t kTimeAt = offsetof(SignalRecord, time);
    std::vector<std::uint8_t> out(X75_SIGNAL_HEADER_SIZE + data.size());
    platform::PutU32(out, offsetof(SignalRecord, deviceId), id);
    platform::PutU32(out, offsetof(SignalRecord, reserved), kCallerReserved);
    platform::PutU32(out, kTimeAt + offsetof(PackedTime, word0), kCallerTimeWord);
    platform::PutU32(out, kTimeAt + offsetof(PackedTime, word1), kCallerTimeWord);
    out[offsetof(SignalRecord, code)] = code;
    out[offsetof(SignalRecord, zero)] = 0;
    // Only the data is counted, not the header, and the field again limits it to 16 bits.
    platform::PutU16(out, offsetof(SignalRecord, length), static_cast<std::uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + X75_SIGNAL_HEADER_SIZE);
    return out;
}

std::span<const std::uint8_t> SignalBytes(const SignalRecord& record) {
    // A view, not a copy: it is valid only while the record is, and relies on the record's length
    // being true.
    return {SignalData(&record), record.length};
}

ReplyBody CopyReplyBody(std::span<const std::uint8_t> replyData) {
    // A reply that ends at or before the body gives an empty body; subspan must not be called with
    // an offset beyond the data.
    if (replyData.size() <= kReplyBodyOffset) return ReplyBody{};
    return ZeroPadded<COMM_REPLY_BODY_SIZE>(replyData.subspan(kReplyBodyOffset));
}

std::uint16_t IdentificationDeviceType(const Identification& id) {
    return platform::GetU16(id, kIdDeviceType);
}

std::string IdentityText(const Identification& id) {
    char text[COMM_TEXT_SIZE];
    // The serial number is printed as signed, so 0xFFFFFFFF appears as -1. The three software
    // numbers are not adjacent: the device type at 16 lies between the second and the third.
    std::snprintf(text, sizeof text, "T:%d, SN:%d, HW:%d.%d.%d.%d, SW:%d.%d.%d", IdentificationDeviceType(id),
                  static_cast<std::int32_t>(platform::GetU32(id, kIdSerial)), id[kIdHardware], id[kIdHardware + 1],
                  id[kIdHardware + 2], id[kIdHardware + 3], platform::GetU16(id, kIdSoftware1), platform::GetU16(id, kIdSoftware2),
                  platform::GetU16(id, kIdSoftware3));
    return text;
}

LinkStatus DecodeLinkStatus(std::span<const std::uint8_t> data) {
    const auto bytes = ZeroPadded<X75_LINK_STATUS_SIZE>(data);
    const bool report = platform::GetU32(bytes, X75_LINK_STATUS_KIND) == X75_LINK_STATUS_REPORT;
    // The value is looked at only in a report; for any other kind both flags are false, so callers
    // must test the first before they take the second as a lost link.
    return {report, report && platform::GetU32(bytes, X75_LINK_STATUS_VALUE) == X75_LINK_CONNECTED};
}

}  // namespace devlink::wire
