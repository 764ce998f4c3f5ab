#pragma once
// The questions asked over unsaved results before the window closes or a
// new session starts. A "Save & ..." answer goes on only when the report
// reached the disk; otherwise nothing changes.
#include "lintor/runs/run_control.h"

namespace lintor {

inline constexpr int kMessageCloseUnsaved = 1;
inline constexpr int kMessageNewUnsaved = 15;

// Whether the window may close.
bool QueryCloseOverUnsaved(RunControl& run);
// Whether a new session may start.
bool QueryNewOverUnsaved(RunControl& run);

}  // namespace lintor
