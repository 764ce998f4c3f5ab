#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lintor/desktop/settings_text.h"

// The look at a settings file's bytes before the settings store reads them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lintor::IsSettingsText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
