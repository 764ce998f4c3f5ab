#pragma once
// "dat/path.dat": the analysis program's folder (or "Error") as one line,
// written at the first activation for the Firmware program to read.
#include <QString>
#include <system_error>

namespace lintor {

inline constexpr const char* kAnalyserPathFile = "dat/path.dat";

// Replaces the file below `programDir` with `analyserPath` + CR LF, unless
// it holds exactly that already.
std::error_code WriteAnalyserPath(const QString& programDir, const QString& analyserPath);

}  // namespace lintor
