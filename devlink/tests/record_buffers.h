#pragma once
// The caller's side of ReadStructure: buffers of the sizes the caller
// promises (64 characters and a NUL, the path 260 and a NUL), filled with a
// mark so that a test sees every byte that was or was not written.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "devlink/core/job_api.h"

namespace devlink::testing {

inline constexpr char kUntouched = '#';
inline constexpr std::int32_t kUntouchedNumber = -12345;

struct ReadBuffers {
    std::int32_t available = kUntouchedNumber;
    std::array<std::int32_t, kRecordNumbers> numbers{};
    std::array<std::array<char, RESULT_TEXT_SIZE + 1>, RESULT_TEXT_COUNT> texts{};
    std::array<char, RESULT_PATH_SIZE + 1> path{};

    ReadBuffers() {
        numbers.fill(kUntouchedNumber);
        for (auto& text : texts) text.fill(kUntouched);
        path.fill(kUntouched);
    }

    RecordBuffers Targets() {
        RecordBuffers out{};
        out.available = &available;
        for (std::size_t i = 0; i < kRecordNumbers; ++i) out.numbers[i] = &numbers[i];
        for (std::size_t i = 0; i < RESULT_TEXT_COUNT; ++i) out.texts[i] = texts[i].data();
        out.path = path.data();
        return out;
    }

    std::int32_t PassA() const { return numbers[0]; }
    std::int32_t ErrorCodeA() const { return numbers[1]; }
    std::string Text(std::size_t i) const { return std::string(texts[i].data(), ::strnlen(texts[i].data(), texts[i].size())); }
    std::string Path() const { return std::string(path.data(), ::strnlen(path.data(), path.size())); }
};

// Copies `text` into a record field without a terminating NUL when it fills the field.
template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

}  // namespace devlink::testing
