/*
 * Builds and reads the byte layouts of the tester's signals. The Put writers append, so the order
 * of calls is the field order on the wire; SetLe16 and SetLe32 overwrite bytes that must already
 * exist, and at() throws when they don't. TraceSignal and MeasurementSignal put a header before
 * data such as IdentificationData, ClockData or PcClockRequestData returns. Nothing is kept
 * between calls.
 */
#include "testing/emulator/tester_wire.h"

#include <algorithm>

namespace emulator {

namespace {
// Identification data offsets.
constexpr std::size_t kIdSerial = 2;
constexpr std::size_t kIdSoftware0 = 12, kIdSoftware1 = 14, kIdSoftware2 = 18;
// Lies between the second and third software numbers, so those three can't be written as one run.
constexpr std::size_t kIdDeviceType = 16;
constexpr std::size_t kIdHardware = 33;

constexpr unsigned kMonthShift = 12, kDayShift = 16, kHourShift = 21, kMinuteShift = 26, kMillisecondShift = 6;
constexpr std::size_t kPcClockMarkerBytes = 6;
constexpr std::size_t kClockBytes = 8;
}  // namespace

void PutLe16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutBe32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void SetLe16(Bytes& out, std::size_t at, std::uint16_t v) {
    out.at(at) = static_cast<std::uint8_t>(v);
    out.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void SetLe32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// A field that runs past the end reads as 0, just like a stored 0; check the size first where that
// matters.
std::uint16_t GetLe16(std::span<const std::uint8_t> in, std::size_t at) {
    if (in.size() < at + 2) return 0;
    return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

// Longer text is cut and the length byte holds the cut length; bytes behind the text keep their
// old values.
void SetCounted(Bytes& out, std::size_t at, std::string_view text, std::size_t max) {
    const std::size_t n = std::min(text.size(), max);
    out.at(at) = static_cast<std::uint8_t>(n);
    std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

Bytes TraceSignal(std::uint8_t code, std::span<const std::uint8_t> data, std::uint32_t tick, std::uint8_t sub) {
    Bytes out;
    out.reserve(kTraceHeadBytes + data.size());
    out.push_back(code);
    out.push_back(sub);
    // The tick counts too, so at most 65531 data bytes fit this 16-bit length.
    PutLe16(out, static_cast<std::uint16_t>(data.size() + kTickBytes));
    PutBe32(out, tick);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes MeasurementSignal(std::uint8_t code, std::span<const std::uint8_t> data, std::uint8_t sub) {
    Bytes out;
    out.reserve(kMeasurementHeadBytes + data.size());
    out.push_back(code);
    out.push_back(sub);
    PutLe16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes IdentificationData(const Identity& id) {
    Bytes out(kIdentificationBytes, 0);
    SetLe32(out, kIdSerial, id.serial);
    SetLe16(out, kIdSoftware0, id.software[0]);
    SetLe16(out, kIdSoftware1, id.software[1]);
    SetLe16(out, kIdSoftware2, id.software[2]);
    SetLe16(out, kIdDeviceType, id.deviceType);
    std::copy(id.hardware.begin(), id.hardware.end(), out.begin() + kIdHardware);
    return out;
}

Bytes ClockData(const ClockTime& t) {
    const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
    Bytes out;
    // Nothing is masked: a year above 4095 would spill into the month bits.
    PutLe32(out, u(t.year) | u(t.month) << kMonthShift | u(t.day) << kDayShift | u(t.hour) << kHourShift |
                     u(t.minute) << kMinuteShift);
    // 51 s and 250 ms give 250 * 64 + 51 = 16051, sent as B3 3E 00 00.
    PutLe32(out, u(t.second) | u(t.millisecond) << kMillisecondShift);
    return out;
}

Bytes PcClockRequestData() {
    Bytes out(kClockBytes, 0);
    std::fill_n(out.begin(), kPcClockMarkerBytes, 0xFF);
    return out;
}

}  // namespace emulator
