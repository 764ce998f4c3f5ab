#include "lintor/desktop/report_file_type.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/replace_file.h"

namespace lintor {

QString ReportMimePackage() {
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                   "  <mime-type type=\"%1\">\n"
                   "    <comment>%2</comment>\n"
                   "    <sub-class-of type=\"text/plain\"/>\n"
                   "    <glob pattern=\"*.LNT\"/>\n"
                   "    <glob pattern=\"*.lnt\"/>\n"
                   "  </mime-type>\n"
                   "</mime-info>\n")
        .arg(kReportMimeType, kReportTypeName);
}

bool RegisterReportType(const QString& dataHome, MimeRebuild rebuild) {
    const QString package = QDir(dataHome).filePath(kReportMimePackage);
    const QByteArray text = ReportMimePackage().toUtf8();
    QFile current(package);
    // Unchanged: the database already knows it, and the start stays quick.
    if (current.open(QIODevice::ReadOnly) && current.read(text.size() + 1) == text) return false;
    if (!QDir().mkpath(QFileInfo(package).path())) return false;
    if (platform::ReplaceFile(package.toStdString(), std::string_view(text.constData(), text.size()))) return false;
    const QString update = QStandardPaths::findExecutable(kUpdateMimeDatabase);
    if (!update.isEmpty()) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProgram(update);
        process.setArguments({QDir(dataHome).filePath("mime")});
        if (rebuild == MimeRebuild::InBackground) {
            process.startDetached();
        } else {
            process.start();
            process.waitForFinished(kUpdateMimeDatabaseLimitMs);
        }
    }
    return true;
}

void RegisterReportType() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty()) RegisterReportType(dataHome, MimeRebuild::InBackground);
}

}  // namespace lintor
