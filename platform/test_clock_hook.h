#pragma once
// A test's way to put its own clock under a built shared library. Compiled
// into libx75port.so and libdevlink.so only when the build option
// LINTOR_TEST_CLOCK_HOOK is on (the test trees of scripts/test-all.sh);
// a shipped build has no such export, and no setting of the user's turns
// it on. Everything the library makes after the call runs on `clock`
// (nullptr: the system clock again); the clock must outlive those objects.
#include "platform/clock.h"

inline constexpr const char* kTestClockHookExport = "LintorTestSetClock";

extern "C" __attribute__((visibility("default"))) void LintorTestSetClock(platform::Clock* clock);
