#pragma once
// The tester's signals as they travel inside the information field of an
// X.75 I frame, written from the wire format alone.
//
// Tester to PC, trace kind: code, sub, uint16 LE length L (everything after
// these four bytes), uint32 BE device tick (10 ms; 0xFFFFFFFF none), L - 4
// data bytes. Measurement kind (0xFD, 0xFE): code, sub, uint16 LE L, L data
// bytes. PC to tester: the signal code followed by the caller's data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace emulator {

using Bytes = std::vector<std::uint8_t>;

namespace code {
constexpr std::uint8_t kBaudChange = 0x34;       // tester asks the PC to change the rate
constexpr std::uint8_t kDeviceTime = 0xF0;       // the tester's clock
constexpr std::uint8_t kL1Status = 0xF1;
constexpr std::uint8_t kIdentification = 0xF2;
constexpr std::uint8_t kSourceIdMap = 0xF6;
constexpr std::uint8_t kReply = 0xFC;            // every reply of the tester
constexpr std::uint8_t kCommand = 0xFD;          // every command of the PC
constexpr std::uint8_t kMeasureFirst = 0xFD;     // first chunk of a measurement protocol
constexpr std::uint8_t kMeasureNext = 0xFE;      // each further chunk
}  // namespace code

constexpr std::uint32_t kNoTick = 0xFFFFFFFF;
constexpr std::size_t kTraceHeadBytes = 8;        // code, sub, length, tick
constexpr std::size_t kMeasurementHeadBytes = 4;  // code, sub, length
constexpr std::size_t kTickBytes = 4;

// The baud-rate rows by which the tester names a rate (0x34, second data byte).
constexpr std::array<std::uint32_t, 7> kBaudRows = {57600, 38400, 28800, 19200, 9600, 115200, 230400};
constexpr std::uint8_t kDefaultBaudRow = 3;
constexpr std::uint32_t kDefaultBaud = kBaudRows[kDefaultBaudRow];

// Little- and big-endian writers over a growing byte vector.
void PutLe16(Bytes& out, std::uint16_t v);
void PutLe32(Bytes& out, std::uint32_t v);
void PutBe32(Bytes& out, std::uint32_t v);
void SetLe16(Bytes& out, std::size_t at, std::uint16_t v);
void SetLe32(Bytes& out, std::size_t at, std::uint32_t v);
std::uint16_t GetLe16(std::span<const std::uint8_t> in, std::size_t at);
// Writes a length byte and at most `max` characters at `at` (the field must fit).
void SetCounted(Bytes& out, std::size_t at, std::string_view text, std::size_t max);

Bytes TraceSignal(std::uint8_t code, std::span<const std::uint8_t> data, std::uint32_t tick = kNoTick,
                  std::uint8_t sub = 0);
Bytes MeasurementSignal(std::uint8_t code, std::span<const std::uint8_t> data, std::uint8_t sub = 0);

// What the tester says about itself in 0xF2.
struct Identity {
    std::uint32_t serial = 20417;
    std::uint16_t deviceType = 3;
    std::array<std::uint16_t, 3> software = {5, 12, 3};
    std::array<std::uint8_t, 4> hardware = {2, 1, 0, 4};
};
constexpr std::size_t kIdentificationBytes = 71;
Bytes IdentificationData(const Identity& id);

// The tester's clock (0xF0 data): two LE words, year | month << 12 | day << 16 |
// hour << 21 | minute << 26, then second | millisecond << 6.
struct ClockTime {
    int year = 2026, month = 1, day = 1, hour = 12, minute = 0, second = 0, millisecond = 0;
};
Bytes ClockData(const ClockTime& t);
// Six 0xFF bytes first: the tester asks the PC to use its own clock.
Bytes PcClockRequestData();

// A signal the PC sent: its code and data.
struct PcSignal {
    std::uint8_t code = 0;
    Bytes data;
    std::uint64_t atMs = 0;  // emulator clock when it arrived
};

}  // namespace emulator
