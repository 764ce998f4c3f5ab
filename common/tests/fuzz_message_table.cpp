#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/message_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lintor::MessageTable table =
        lintor::ParseMessageTable(std::string_view(reinterpret_cast<const char*>(data), size));
    // Whatever the bytes, every entry the program may show has a title.
    for (int entry = 1; entry < lintor::kMessageEntryCount; ++entry)
        if (table.Titles[entry].empty()) __builtin_trap();
    return 0;
}
