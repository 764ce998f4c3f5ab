/*
 * Forwards the pointer unchanged to Clock::SetDefault, under an unmangled C name.
 */
#include "platform/test_clock_hook.h"

extern "C" void LintorTestSetClock(platform::Clock* clock) { platform::Clock::SetDefault(clock); }
