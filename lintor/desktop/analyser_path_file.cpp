#include "lintor/desktop/analyser_path_file.h"

#include <QDir>

#include "common/cp1252.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace lintor {

namespace {
// Whether the file holds `bytes` and nothing more. A file that already says
// it is not replaced: every start writes the same line, and the flush that a
// replacement makes can stall the window for a long moment on a busy disk.
// Read through the guarded read: a FIFO by that name must not hold the start.
bool HoldsExactly(const QString& path, const std::string& bytes) {
    const auto held = platform::ReadRegularFile(path.toStdString(), bytes.size());
    return held && *held == bytes;
}
}  // namespace

QString AnalyserPathFile(const QString& programDir) { return QDir(programDir).filePath(kAnalyserPathFile); }

std::error_code WriteAnalyserPath(const QString& programDir, const QString& analyserPath) {
    const std::string line = Utf8ToCp1252(analyserPath.toStdString()) + "\r\n";
    const QString path = AnalyserPathFile(programDir);
    if (HoldsExactly(path, line)) return {};
    return platform::ReplaceFile(path.toStdString(), line);
}

}  // namespace lintor
