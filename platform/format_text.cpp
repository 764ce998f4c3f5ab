/*
 * Both forms format through one vsnprintf call, so they cut long text at the same place.
 */
#include "platform/format_text.h"

#include <cstdio>
#include <cstring>

namespace platform {

void FormatTextV(char* text, std::size_t size, const char* format, va_list args) {
    if (size == 0) return;
    std::vsnprintf(text, size, format, args);
}

std::string FormatTextV(std::size_t size, const char* format, va_list args) {
    std::string text(size, '\0');
    FormatTextV(text.data(), size, format, args);
    // Cuts at the terminator, dropping the unused zeros.
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace platform
