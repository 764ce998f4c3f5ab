#pragma once
// Printf-style text cut to a bounded line, as the link code's trace and log
// lines have always been: at most size - 1 characters and a terminating zero,
// whatever the arguments expand to.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform {

// The longest trace or log line the libraries write, terminator included.
inline constexpr std::size_t kTraceLineSize = 512;

// Writes the text into `text` (`size` bytes, terminator included). A size of
// zero writes nothing.
void FormatTextV(char* text, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// The text as a buffer of `size` bytes holds it.
std::string FormatTextV(std::size_t size, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

}  // namespace platform
