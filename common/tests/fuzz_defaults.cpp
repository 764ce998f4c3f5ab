/*
 * Feeds arbitrary bytes to the defaults parser; result and error text are discarded, so only a
 * crash or sanitizer report counts.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    lintor::ParseDefaults(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}
