#pragma once
// The fixed head of a signal from the tester: code, sub-code and length, and
// for the trace kind a tick as well; the signal's data follows it.
#include <cstddef>

namespace x75 {

inline constexpr std::size_t kTraceSignalHeaderSize = 8;
inline constexpr std::size_t kMeasurementSignalHeaderSize = 4;

}  // namespace x75
