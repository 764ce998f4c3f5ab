#include "lintor/desktop/analyser_path_file.h"

#include <QDir>

#include "lintor/common/cp1252.h"
#include "platform/replace_file.h"

namespace lintor {

std::error_code WriteAnalyserPath(const QString& programDir, const QString& analyserPath) {
    const std::string line = Utf8ToCp1252(analyserPath.toStdString()) + "\r\n";
    return platform::ReplaceFile(QDir(programDir).filePath(kAnalyserPathFile).toStdString(), line);
}

}  // namespace lintor
