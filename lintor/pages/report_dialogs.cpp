/*
 * Puts the report reader and writer behind Qt paths and message boxes, and asks for a trace file's
 * name. Messages returned by the report functions are shown over the owner window, and callers get
 * only a bool. The path out-parameters may be null.
 */
#include "lintor/pages/report_dialogs.h"

#include <QDir>
#include <QFileDialog>

#include "common/frmmsgbox.h"

namespace lintor {

namespace {
constexpr const char* kTraceFilter = "Saved File (*.QDV)";

void Show(const report::Message& m, QWidget* owner) {
    ShowMessage(QString::fromStdString(m.text), kButtonSetOk, QString::fromStdString(m.title), owner);
}
}  // namespace

bool WriteReportFile(const QString& path, const report::ReportPages& pages, const platform::LocalTime& now,
                     QWidget* owner, QString* reviewFile, const std::string& fileType) {
    // A returned message means failure; *reviewFile then keeps its earlier path.
    if (auto failure = report::WriteReport(path.toStdString(), pages, now, fileType)) {
        Show(*failure, owner);
        return false;
    }
    if (reviewFile != nullptr) *reviewFile = path;
    return true;
}

bool ReadReportFile(const QString& path, report::ReportPages& pages, QWidget* owner, QString* reviewFile) {
    // Set before the read, so a refused report's path is kept too, unlike after a failed write.
    if (reviewFile != nullptr) *reviewFile = path;
    report::ReadOutcome outcome = report::ReadReport(path.toStdString(), pages);
    if (outcome.message) Show(*outcome.message, owner);
    // Only a name that is not a report's stays silent; a damaged ".LNT" is said so.
    else if (!outcome.accepted && path.endsWith(report::kReportExtension, Qt::CaseInsensitive))
        Show({kNotAReportTitle, kNotAReportText}, owner);
    return outcome.accepted;
}

bool SaveTraceDialog(QWidget* parent, const QString& programDir, QString* lastFile) {
    QFileDialog dialog(parent);
    dialog.setObjectName("CommonDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(QDir(programDir).filePath(kResultsFolder));
    dialog.setNameFilter(kTraceFilter);
    // A name typed without an extension gets this one: "line1" becomes "line1.QDV".
    dialog.setDefaultSuffix("QDV");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling leaves *lastFile unchanged; accepting only picks the name and writes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    if (lastFile != nullptr) *lastFile = dialog.selectedFiles().front();
    return true;
}

}  // namespace lintor
