/*
 * Feeds arbitrary bytes to ParseMessageTable; the result is dropped, so only crashes and sanitizer
 * reports count.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lintor/common/message_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lintor::ParseMessageTable(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
