#pragma once
// Filling a ResultRecord's fields from decoded values, and reading values
// out of outside bytes without ever reaching past them: a byte beyond the
// end reads as 0, as in a reply body padded with zeros.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "devlink/devlink.h"

namespace devlink::fields {

using Bytes = std::span<const std::uint8_t>;

enum Text { A, B, C, D, E, F, G, H, I, J };

inline void SetText(ResultRecord& record, int index, const std::string& text) {
    char* field = record.Strings[index];
    const std::size_t n = std::min(text.size(), std::size_t{RESULT_TEXT_SIZE - 1});
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

inline void SetPath(ResultRecord& record, const char* text) {
    const std::size_t n = ::strnlen(text, RESULT_PATH_SIZE - 1);
    std::memcpy(record.StringPath, text, n);
    record.StringPath[n] = '\0';
}

// Pair 0 is PassA/ErrorCodeA, pair 3 PassD/ErrorCodeD.
inline void SetPair(ResultRecord& record, std::size_t pair, std::int32_t pass, std::int32_t error) {
    switch (pair) {
    case 0: record.PassA = pass, record.ErrorCodeA = error; break;
    case 1: record.PassB = pass, record.ErrorCodeB = error; break;
    case 2: record.PassC = pass, record.ErrorCodeC = error; break;
    case 3: record.PassD = pass, record.ErrorCodeD = error; break;
    default: break;
    }
}

inline std::uint8_t Byte(Bytes bytes, std::size_t offset) {
    return offset < bytes.size() ? bytes[offset] : 0;
}
inline std::uint16_t U16(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(Byte(bytes, offset) | Byte(bytes, offset + 1) << 8);
}
inline std::uint32_t U32(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(U16(bytes, offset)) | static_cast<std::uint32_t>(U16(bytes, offset + 2)) << 16;
}

// Up to `max` characters from `offset`, stopping at a NUL or the end.
inline std::string Chars(Bytes bytes, std::size_t offset, std::size_t max) {
    std::string text;
    for (std::size_t i = 0; i < max && Byte(bytes, offset + i) != 0; ++i)
        text += static_cast<char>(bytes[offset + i]);
    return text;
}

// A length byte at `offset`, then the characters.
inline std::string Counted(Bytes bytes, std::size_t offset, std::size_t max) {
    return Chars(bytes, offset + 1, std::min<std::size_t>(Byte(bytes, offset), max));
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[RESULT_PATH_SIZE];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace devlink::fields
