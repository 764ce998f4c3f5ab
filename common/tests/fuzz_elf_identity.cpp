/*
 * Parses arbitrary bytes as an ELF identity and, when that succeeds, also compares the result with
 * a default-constructed one.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/elf_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto identity = lintor::ParseElfIdentity(std::string_view(reinterpret_cast<const char*>(data), size));
    if (identity) lintor::NotForThisComputer(*identity, lintor::ElfIdentity{});
    return 0;
}
