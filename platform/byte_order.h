#pragma once
// Fields of the wire and file layouts, read and written byte by byte so that
// neither the host's byte order nor struct padding can leak into them. The
// caller checks that the bytes are there.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

inline std::uint16_t GetU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The tester's tick is the one big-endian field.
inline std::uint32_t GetBe32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

inline void PutU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A text field: at most field-1 characters, a terminator, zeros after it.
inline void PutText(std::span<std::uint8_t> b, std::size_t at, std::size_t field, std::string_view text) {
    const std::size_t n = text.size() < field ? text.size() : field - 1;
    for (std::size_t i = 0; i < field; ++i) b[at + i] = i < n ? static_cast<std::uint8_t>(text[i]) : 0;
}

// A text field read up to its first zero byte, at most `field` characters.
inline std::string_view GetText(std::span<const std::uint8_t> b, std::size_t at, std::size_t field) {
    const char* p = reinterpret_cast<const char*>(b.data() + at);
    std::size_t n = 0;
    while (n < field && p[n] != '\0') ++n;
    return {p, n};
}

}  // namespace platform
