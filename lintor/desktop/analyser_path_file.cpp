#include "lintor/desktop/analyser_path_file.h"

#include <QDir>
#include <QFile>

#include "lintor/common/cp1252.h"
#include "platform/replace_file.h"

namespace lintor {

namespace {
// Whether the file holds `bytes` and nothing more. A file that already says
// it is not replaced: every start writes the same line, and the flush that a
// replacement makes can stall the window for a long moment on a busy disk.
bool HoldsExactly(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != static_cast<qint64>(bytes.size())) return false;
    return file.readAll() == QByteArray::fromStdString(bytes);
}
}  // namespace

std::error_code WriteAnalyserPath(const QString& programDir, const QString& analyserPath) {
    const std::string line = Utf8ToCp1252(analyserPath.toStdString()) + "\r\n";
    const QString path = QDir(programDir).filePath(kAnalyserPathFile);
    if (HoldsExactly(path, line)) return {};
    return platform::ReplaceFile(path.toStdString(), line);
}

}  // namespace lintor
