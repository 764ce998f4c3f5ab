#pragma once
// The run of equal bytes by which a boot loader announces itself, counted
// across reads until a device loader exists.
#include <cstddef>
#include <cstdint>
#include <span>

namespace devlink::loader {

struct IdentificationRun {
    std::uint32_t count = 0;
    std::uint8_t last = 0;

    void Feed(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) {
            if (count != 0 && b == last) {
                ++count;
            } else {
                last = b;
                count = 1;
            }
        }
    }
};

}  // namespace devlink::loader
