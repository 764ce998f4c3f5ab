#pragma once
// The boot loader's wire format: 7-byte command frames, answer bytes and
// data blocks closed by a check byte, and the codes of its line rates.
#include <array>
#include <cstddef>
#include <cstdint>

namespace devlink::loader {

inline constexpr std::uint8_t kFrameStart = 0x33;
inline constexpr std::size_t kFrameSize = 7;
inline constexpr std::uint8_t kAck = 0x00;       // answer byte: acknowledged
inline constexpr std::uint8_t kReject = 0xFF;    // the PC's rejection of a version-two record
inline constexpr std::uint32_t kStartRate = 9600;

// Commands.
inline constexpr std::uint8_t kCmdStart = 0x03;
inline constexpr std::uint8_t kCmdBaud = 0x05;
inline constexpr std::uint8_t kCmdReadBlock = 0x1A;   // unless the part names another
inline constexpr std::uint8_t kCmdWriteBlock = 0x11;  // unless the part names another
inline constexpr std::uint8_t kCmdVersion = 0x20;
inline constexpr std::uint8_t kCmdVersionTwo = 0x21;
inline constexpr std::uint8_t kCmdCommandLine = 0x82;
inline constexpr std::uint8_t kCmdStartUp = 0x8D;
inline constexpr std::uint16_t kVersionArgument = 255;
inline constexpr std::uint16_t kStartArgument = 0xFFF0;

// A command frame: start byte, command, two little-endian 16-bit arguments, check byte.
inline constexpr std::size_t kFrameArgument1At = 2;
inline constexpr std::size_t kFrameArgument2At = 4;
using CommandFrame = std::array<std::uint8_t, kFrameSize>;

// The two's complement of the 8-bit sum of n bytes.
std::uint8_t CalcChecksum(const std::uint8_t* data, std::size_t n);
CommandFrame BuildCommandFrame(std::uint8_t command, std::uint16_t argument1, std::uint16_t argument2);

// Argument of the baud command for a rate; a rate without a code of its own gets 9600's.
std::uint8_t BaudToCode(std::uint32_t baud);
// The rate that a baud code sets on the boot loader (0 for no known code).
std::uint32_t CodeToBaud(std::uint8_t code);

}  // namespace devlink::loader
