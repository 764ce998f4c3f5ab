#include "devlink/loader/boot_wire.h"

#include "platform/byte_order.h"

namespace devlink::loader {

namespace {

struct BaudCode {
    std::uint32_t baud;
    std::uint8_t code;
};

// In the order a code is looked up by rate; the first rate of a code is the one it sets.
constexpr BaudCode kBaudCodes[] = {
    {9600, 0xFA},   {19200, 0xFD},  {38400, 0xFE},  {57600, 0xFF},
    {56000, 0xFF},  {115200, 0xFB}, {230400, 0xFC}, {460800, 0xFC},
};
constexpr std::uint8_t kDefaultBaudCode = 0xFA;

const BaudCode* FindBaud(std::uint32_t baud) {
    for (const BaudCode& b : kBaudCodes)
        if (b.baud == baud) return &b;
    return nullptr;
}

}  // namespace

std::uint8_t CalcChecksum(const std::uint8_t* data, std::size_t n) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return static_cast<std::uint8_t>(-sum);
}

CommandFrame BuildCommandFrame(std::uint8_t command, std::uint16_t argument1, std::uint16_t argument2) {
    CommandFrame f{kFrameStart, command};
    platform::PutU16(f, kFrameArgument1At, argument1);
    platform::PutU16(f, kFrameArgument2At, argument2);
    f[kFrameSize - 1] = CalcChecksum(f.data() + 1, kFrameSize - 2);  // the start byte is not summed
    return f;
}

std::uint8_t BaudToCode(std::uint32_t baud) {
    const BaudCode* b = FindBaud(baud);
    return b != nullptr ? b->code : kDefaultBaudCode;
}

std::uint32_t CodeToBaud(std::uint8_t code) {
    for (const BaudCode& b : kBaudCodes)
        if (b.code == code) return b.baud;
    return 0;
}

}  // namespace devlink::loader
