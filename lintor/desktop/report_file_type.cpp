/*
 * Registers the report type by writing an XML package into a data folder and having an outside
 * tool rebuild the MIME database from it. The package file itself is the record of what was done:
 * when its content already matches, neither the write nor the rebuild happens. A failed write is
 * told through the problem text and skips the rebuild.
 */
#include "lintor/desktop/report_file_type.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "common/text_input.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace lintor {

// Both spellings of the ending are listed as patterns of their own; %1 and %2 take the type and
// its display name.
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

// False means either that the package was already up to date or that it could not be written; only
// `problem` tells the two apart.
bool RegisterReportType(const QString& dataHome, MimeRebuild rebuild, std::string* problem) {
    const std::string package = QDir(dataHome).filePath(kReportMimePackage).toStdString();
    const QByteArray text = ReportMimePackage().toUtf8();
    const std::string_view bytes(text.constData(), text.size());
    // Unchanged: the database already knows it, and the start stays quick.
    // Read through the guarded read: a FIFO by that name must not hold the start.
    if (platform::ReadRegularFile(package, bytes.size()) == bytes) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(package).parent_path(), error);
    // When the folder could not be made, the message names that folder, otherwise the package
    // file.
    const std::string path = error ? std::filesystem::path(package).parent_path().string() : package;
    if (!error) error = platform::ReplaceFile(package, bytes);
    if (error) {
        if (problem != nullptr) *problem = CannotWriteText(path, WriteRefusalText(path, error));
        return false;
    }
    // Without the tool the package stays written and the result is still true.
    const QString update = QStandardPaths::findExecutable(kUpdateMimeDatabase);
    if (!update.isEmpty()) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProgram(update);
        process.setArguments({QDir(dataHome).filePath("mime")});
        if (rebuild == MimeRebuild::InBackground) {
            // A detached process outlives this QProcess object, which is destroyed at the end of
            // the block.
            process.startDetached();
        } else {
            process.start();
            // A rebuild still running at the limit is killed when `process` is destroyed, and the
            // result does not show it.
            process.waitForFinished(kUpdateMimeDatabaseLimitMs);
        }
    }
    return true;
}

std::string RegisterReportType() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    std::string problem;
    // With no data folder known nothing is tried, and the empty text returned reads as no problem.
    if (!dataHome.isEmpty()) RegisterReportType(dataHome, MimeRebuild::InBackground, &problem);
    return problem;
}

}  // namespace lintor
