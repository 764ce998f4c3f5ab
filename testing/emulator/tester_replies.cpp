/*
 * Translates between signals and the emulator's types: ParseCommand splits a PC signal into class
 * and body, and the body builders lay out the tester's replies. The larger bodies start as zeros
 * at their full size, so a field left unset reads as 0. Byte 0 holds the sequence number of the
 * command, or 0 when unsolicited, and byte 1 the kind of reply. ReplyData then puts the class and
 * length in front, while the version and remote-ended replies are complete signals already. The
 * last functions assemble sample measurement protocols for stored tests.
 */
#include "testing/emulator/tester_replies.h"

#include "testing/emulator/stored_protocols.h"

#include <algorithm>

namespace emulator {

namespace {
constexpr std::size_t kCommandHead = 4;  // 0, class, uint16 length
constexpr std::size_t kRemoteOnBody = 2;  // the remote-on command has no length field

// Body sizes and offsets of the replies.
constexpr std::size_t kLineFoundBytes = 10, kLineVoltage = 8;
// Five characters of voltage fill bytes 4 to 8 and five of level bytes 10 to 14, the end of the
// body.
constexpr std::size_t kLayer1Bytes = 15, kLayer1Restriction = 3, kLayer1Voltage = 4, kLayer1Level = 10,
                      kLayer1Chars = 5;
// Four pairs of two bytes from byte 3 end at byte 10, just before the text length of code 23.
constexpr std::size_t kSupplementaryBytes = 60, kSupplementaryPairs = 3, kMaxPairs = 4;
constexpr std::size_t kText23Length = 11, kText23Max = 25, kText21Length = 34, kText21Max = 20;
constexpr std::uint8_t kCode21 = 21, kCode23 = 23;
constexpr std::size_t kBitErrorBytes = 64;
constexpr std::size_t kBerInterim = 2, kBerClass = 3, kBerCode = 4, kBerSeconds = 5, kBerMinutes = 6, kBerHours = 7,
                      kBerErrors = 16, kBerExponent = 20, kBerMantissa = 21, kBerErrored = 54, kBerSeverely = 56,
                      kBerUnavailable = 58, kBerDegraded = 62;
constexpr std::size_t kCfEntryBytes = 46, kCfNumber = 4, kCfNumberMax = 15, kCfForwardTo = 20, kCfForwardToMax = 25;
constexpr std::size_t kCallNumbersBytes = 87, kCounted25 = 25;
// Each number takes a flag, a length and up to 25 characters; the last one starts at 60 and ends
// with the body at 87.
constexpr std::array<std::size_t, 3> kCallNumberFlags = {2, 31, 60};
constexpr std::size_t kIncomingBytes = 104, kInChannel = 2, kInBearer = 3, kInCalling = 4, kInCalled = 32,
                      kInCallingSub = 60, kInCalledSub = 83, kSubMax = 20;
// These four bytes fill the gaps between the counted numbers: calling takes 4 to 29, called 32 to
// 57, and the first subaddress starts at 60.
constexpr std::array<std::size_t, 4> kInExtra = {30, 31, 58, 59};
constexpr std::size_t kStoredEntryBytes = 9, kStoredHead = 3;

// Measurement-protocol sample: version 4, three bytes, then blocks.
constexpr std::uint8_t kProtocolVersion = 4;
constexpr std::uint8_t kDateBlock = 1, kEndOfBlocks = 0;
constexpr std::uint8_t kUndefinedBlock = 0xF0;  // no block of the tester has this id
constexpr std::size_t kUndefinedBlockBytes = 4;

void SetChars(Bytes& out, std::size_t at, std::string_view text, std::size_t n) {
    // Writes neither a length nor an end mark. A longer text is cut to n characters, and a shorter
    // one leaves the remaining bytes as they were. The body must already reach to at + n.
    std::copy_n(text.begin(), std::min(text.size(), n), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void Block(Bytes& out, std::uint8_t id, std::size_t size, std::initializer_list<std::uint8_t> head = {}) {
    const std::size_t at = out.size();
    // Size includes the id byte, so the head may have at most size - 1 bytes.
    out.resize(at + size, 0);
    out[at] = id;
    std::copy(head.begin(), head.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 1));
}
}  // namespace

std::optional<Command> ParseCommand(const PcSignal& signal) {
    if (signal.code != code::kCommand || signal.data.size() < kRemoteOnBody) return std::nullopt;
    Command c;
    c.cls = signal.data[1];
    // Must come before the length is read: remote-on has no length field, and its body starts
    // right after the class.
    if (c.cls == cls::kRemoteOn) {
        c.body.assign(signal.data.begin() + kRemoteOnBody, signal.data.end());
        return c;
    }
    if (signal.data.size() < kCommandHead) return std::nullopt;
    // Takes the smaller of the claimed and the present length. A claim of 10 with 6 bytes there
    // gives 6; a claim of 3 drops the last 3. The size check above keeps the subtraction from
    // wrapping.
    const std::size_t n = std::min<std::size_t>(GetLe16(signal.data, 2), signal.data.size() - kCommandHead);
    c.body.assign(signal.data.begin() + kCommandHead, signal.data.begin() + static_cast<std::ptrdiff_t>(kCommandHead + n));
    return c;
}

Bytes ReplyData(std::uint8_t replyClass, std::span<const std::uint8_t> body) {
    Bytes out{0, replyClass};
    // The length field has 16 bits, so a body may have at most 65,535 bytes.
    PutLe16(out, static_cast<std::uint16_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// No length follows the class here, so this must not be wrapped in ReplyData.
Bytes VersionReplyData(int version) { return {0, cls::kVersion, static_cast<std::uint8_t>(version), 0}; }
Bytes RemoteEndedData() { return {0, cls::kRemoteEnded, 0, 0}; }

Bytes StatusBody(std::uint8_t seq, std::uint8_t status) { return {seq, reply::kStatus, status}; }
Bytes ConfiguredBody(std::uint8_t seq) { return {seq, reply::kConfigured}; }

Bytes LineFoundBody(std::uint8_t seq, const LineFound& line, std::uint8_t interfaceCode) {
    Bytes b(kLineFoundBytes, 0);
    b[0] = seq;
    b[1] = reply::kLineFound;
    b[2] = interfaceCode;
    b[3] = line.state;
    // Byte 4 stays 0. The numbers have bytes 5 to 7, since the voltage starts at 8.
    std::copy(line.numbers.begin(), line.numbers.end(), b.begin() + 5);
    SetLe16(b, kLineVoltage, line.voltage);
    return b;
}

Bytes Layer1Body(std::uint8_t seq, const Layer1Result& r) {
    Bytes b(kLayer1Bytes, 0);
    b[0] = seq;
    b[1] = reply::kLayer1;
    b[kLayer1Restriction] = r.restriction;
    SetChars(b, kLayer1Voltage, r.voltage, kLayer1Chars);
    SetChars(b, kLayer1Level, r.level, kLayer1Chars);
    return b;
}

Bytes Layer2Body(std::uint8_t seq, const Layer2Result& r) {
    return {seq, reply::kLayer2, static_cast<std::uint8_t>(r.pointToMultipoint), static_cast<std::uint8_t>(r.pointToPoint)};
}

Bytes ServiceBody(std::uint8_t seq, bool failed, std::uint8_t cause) {
    return {seq, reply::kService, static_cast<std::uint8_t>(failed), cause};
}

// How many result pairs the emulator makes up for a code when the script holds no result of its
// own.
std::size_t SupplementaryResultCount(std::uint8_t testerCode) {
    switch (testerCode) {
        case 3: return 4;
        case 5: return 3;
        case 19: return 2;
        default: return 1;
    }
}

Bytes SupplementaryBody(std::uint8_t seq, std::uint8_t testerCode, const SupplementaryResult& r) {
    Bytes b(kSupplementaryBytes, 0);
    b[0] = seq;
    b[1] = reply::kSupplementary;
    // Further pairs are dropped, as a fifth would run into the text length at byte 11.
    const std::size_t pairs = std::min(r.pairs.size(), kMaxPairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        b[kSupplementaryPairs + 2 * i] = static_cast<std::uint8_t>(r.pairs[i].first);
        b[kSupplementaryPairs + 2 * i + 1] = r.pairs[i].second;
    }
    // Only these two codes carry a text, each at its own place. Their ranges overlap, which does
    // no harm because a reply has just one code.
    if (testerCode == kCode23) SetCounted(b, kText23Length, r.text, kText23Max);
    if (testerCode == kCode21) SetCounted(b, kText21Length, r.text, kText21Max);
    return b;
}

Bytes BitErrorBody(std::uint8_t seq, const BitErrorReport& r, bool interim, std::uint8_t errorClass,
                   std::uint8_t errorCode) {
    Bytes b(kBitErrorBytes, 0);
    b[0] = seq;
    b[1] = reply::kBitError;
    // Interim and final reports share one layout and differ in this flag; the emulator's final
    // report is sent with 0.
    b[kBerInterim] = interim ? 1 : 0;
    b[kBerClass] = errorClass;
    b[kBerCode] = errorCode;
    b[kBerSeconds] = r.seconds;
    b[kBerMinutes] = r.minutes;
    b[kBerHours] = r.hours;
    // Low byte first, as in the other fields of several bytes: 300 errors become 2c 01 00 00 in
    // bytes 16 to 19.
    SetLe32(b, kBerErrors, r.errors);
    b[kBerExponent] = r.rateExponent;
    SetLe16(b, kBerMantissa, r.rateMantissa);
    SetLe16(b, kBerErrored, r.erroredSeconds);
    SetLe16(b, kBerSeverely, r.severelyErrored);
    SetLe16(b, kBerUnavailable, r.unavailable);
    SetLe16(b, kBerDegraded, r.degradedMinutes);
    return b;
}

Bytes CallForwardEntryBody(std::uint8_t seq, const CallForwardEntry& e) {
    Bytes b(kCfEntryBytes, 0);
    b[0] = seq;
    b[1] = reply::kCallForwardEntry;
    b[2] = e.forwardType;
    b[3] = e.service;
    // The length and 15 characters fill bytes 4 to 19; the forward-to number follows at 20 and
    // reaches the end of the body.
    SetCounted(b, kCfNumber, e.number, kCfNumberMax);
    SetCounted(b, kCfForwardTo, e.forwardTo, kCfForwardToMax);
    return b;
}

Bytes CallForwardEndBody(std::uint8_t seq, std::uint8_t status, std::uint8_t cause) {
    return {seq, reply::kCallForwardEnd, status, cause};
}

Bytes CallNumbersBody(std::uint8_t seq, const CallNumbers& n) {
    Bytes b(kCallNumbersBytes, 0);
    b[0] = seq;
    b[1] = reply::kCallNumbers;
    const std::array<const std::optional<std::string>*, 3> texts = {&n.first, &n.second, &n.third};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A missing number leaves its flag and text at 0. An empty text that is present still sets
        // the flag.
        if (!*texts[i]) continue;
        b[kCallNumberFlags[i]] = 1;
        SetCounted(b, kCallNumberFlags[i] + 1, **texts[i], kCounted25);
    }
    return b;
}

Bytes IncomingCallBody(const IncomingCall& call) {
    Bytes b(kIncomingBytes, 0);
    // No command is being answered, so there is no sequence number to repeat.
    b[0] = 0;  // unsolicited
    b[1] = reply::kIncomingCall;
    b[kInChannel] = call.channel;
    b[kInBearer] = call.bearer;
    SetCounted(b, kInCalling, call.calling, kCounted25);
    SetCounted(b, kInCalled, call.called, kCounted25);
    SetCounted(b, kInCallingSub, call.callingSub, kSubMax);
    SetCounted(b, kInCalledSub, call.calledSub, kSubMax);
    for (std::size_t i = 0; i < kInExtra.size(); ++i) b[kInExtra[i]] = call.extra[i];
    return b;
}

Bytes StoredListBody(std::uint8_t seq, std::span<const StoredTest> tests) {
    // The count is a single byte, as is the index in each entry, so the list must stay within 255
    // tests.
    Bytes b{seq, reply::kStoredList, static_cast<std::uint8_t>(tests.size())};
    b.resize(kStoredHead + tests.size() * kStoredEntryBytes, 0);
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const StoredTest& t = tests[i];
        // Two tests make a body of 3 + 2 * 9 = 21 bytes, with the second entry starting at byte
        // 12.
        const std::size_t at = kStoredHead + i * kStoredEntryBytes;
        // The index comes first; the PC sends it back to upload or clear this test. The fourth
        // byte is always 0.
        const std::array<std::uint8_t, kStoredEntryBytes> entry = {
            static_cast<std::uint8_t>(i), t.status, t.lastSave, 0, t.year, t.month, t.day, t.hour, t.minute};
        std::copy(entry.begin(), entry.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return b;
}

std::vector<Bytes> SampleProtocol(std::uint8_t marker) {
    // Only the first chunk has the four head bytes; the second begins directly with a block. The
    // chunk number of a stored block must therefore be 0 or 1.
    std::vector<Bytes> chunks{Bytes{kProtocolVersion, 0, 0, 0}, Bytes{}};
    for (const StoredBlock& block : CompleteStoredBlocks()) {
        Bytes& chunk = chunks[static_cast<std::size_t>(block.chunk)];
        const std::size_t at = chunk.size();
        chunk.insert(chunk.end(), block.bytes.begin(), block.bytes.end());
        // The marker goes into the copy, not the shared table. It replaces the day in the date
        // block, so uploads of different stored tests can be told apart.
        if (block.bytes[0] == kDateBlock) chunk[at + kStoredDayByte] = marker;
    }
    // Each chunk needs its own end mark, where a reader would otherwise expect the next id.
    for (Bytes& chunk : chunks) chunk.push_back(kEndOfBlocks);
    return chunks;
}

std::vector<Bytes> ProtocolWithUnknownBlock(std::uint8_t marker) {
    std::vector<Bytes> chunks = SampleProtocol(marker);
    Bytes& last = chunks.back();
    last.pop_back();  // the end mark goes after the stray block
    // Adds f0 00 00 00 behind the known blocks of the last chunk, which all stay in place.
    Block(last, kUndefinedBlock, kUndefinedBlockBytes);
    last.push_back(kEndOfBlocks);
    return chunks;
}

}  // namespace emulator
