#pragma once
// The trace levels of the link, one bit each, as a program's trace mask
// selects them; the serial thread and the loader's port trace with them too.
#include <cstdint>

namespace x75 {

// Trace levels of the link.
enum TraceLevel : std::uint32_t {
    kTraceAlways = 0,
    kTraceComEvents = 1,
    kTraceIoEvents = 2,
    kTraceSystemErrors = 4,
    kTraceMessages = 8,
    kTraceFrameErrors = 16,
    kTraceLinkEvents = 32,
    kTraceClockReplaced = 64,
    kTraceIoStatistic = 128,
};

}  // namespace x75
