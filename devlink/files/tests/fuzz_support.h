#pragma once
// Shared by the fuzz targets: a notifier that stays silent, and a reader that
// touches every byte of a span, so that a span reaching past its buffer shows
// up under AddressSanitizer.
#include <cstdint>
#include <span>
#include <string_view>

#include "devlink/files/notifier.h"

namespace devlink::fuzz {

struct SilentNotifier : Notifier {
    void ShowMessage(std::string_view, BoxIcon) override {}
    void Beep(std::string_view) override {}
};

inline std::uint32_t Touch(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return sum;
}

}  // namespace devlink::fuzz
