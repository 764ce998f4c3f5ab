#pragma once
// The message trace of the protocol stack: one line per message the runtime
// dispatches, with the decoding of X.75 frames.
#include <cstddef>
#include <cstdint>

#include "x75port/l2/l2.h"
#include "x75port/runtime/message.h"

namespace x75 {

// A trace line being built; it never grows past the runtime's 512 bytes.
// Built piece by piece rather than through printf: with the message trace
// on, a line is made for every message the stack dispatches.
class TraceText {
public:
    static constexpr std::size_t kSize = CWin32Protos::kPrintfSize;
    TraceText() { text_[0] = '\0'; }  // the rest is written as the line grows
    TraceText& Str(const char* text);
    // "0x" and `digits` upper-case hexadecimal digits (like "0x%02X").
    TraceText& Hex(std::uint32_t value, int digits);
    // Decimal, right-aligned in at least `width` characters (like "%3d").
    TraceText& Dec(unsigned value, int width);
    const char* c_str() const { return text_; }

private:
    char text_[kSize];
    std::size_t used_ = 0;
};

// Appends the decoding of the X.75 frame in a PDATA message.
void L2FrameTrace(const MessageBuffer& message, const L2Context& l2, TraceText& text);
// The whole line for a message about to be handled by its destination.
void FormatMessageTrace(const MessageBuffer& message, const L2Context& l2, std::uint8_t layer3State, TraceText& text);

}  // namespace x75
