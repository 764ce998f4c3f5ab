#pragma once
// The Firmware program from start to end: the defaults file, the device
// link, the dialog. A defaults file that cannot be read is named in a
// message box and ends the program, as in the main program.
#include <QDir>

namespace firmware {

inline constexpr int kExitStartFailed = 1;
inline constexpr const char* kDefaultsFile = "dat/Default.dat";

// Runs the dialog until it closes; returns the program's exit code.
int RunFirmware(const QDir& programDir);

}  // namespace firmware
