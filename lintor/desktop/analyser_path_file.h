#pragma once
// "dat/path.dat": the analysis program's folder (or "Error") as one line,
// written at the first activation for the Firmware program to read.
#include <QString>
#include <system_error>

namespace lintor {

inline constexpr const char* kAnalyserPathFile = "dat/path.dat";

// The file below `programDir`.
QString AnalyserPathFile(const QString& programDir);

// Replaces the file below `programDir` with `analyserPath` + CR LF, unless
// it holds exactly that already. A FIFO, device or folder by its name is
// left as it is, without waiting: an error then.
std::error_code WriteAnalyserPath(const QString& programDir, const QString& analyserPath);

}  // namespace lintor
