#pragma once
// The report file as the main window uses it: the refusals are shown in the
// program's message box, and the path of the report last written or read is
// kept for printing.
#include <QString>
#include <QWidget>

#include "lintor/pages/report.h"
#include "lintor/pages/results_folder.h"

namespace lintor {

// Fixed report names in the program folder.
inline constexpr const char* kCurrentReport = "Current.LNT";
inline constexpr const char* kPrintReport = "print.LNT";

// Writes the report; a file that cannot be created is reported. Sets
// *reviewFile when the file was written.
bool WriteReportFile(const QString& path, const report::ReportPages& pages, const platform::LocalTime& now,
                     QWidget* owner, QString* reviewFile, const std::string& fileType = report::kLiveFileType);

// Shown for a ".LNT" file that holds no report at all.
inline constexpr const char* kNotAReportTitle = "File Type Error";
inline constexpr const char* kNotAReportText = "This File is not a Lintor Test Report !\r\nFile will not be loaded";

// Reads a report into the pages; every refusal is reported, a name without
// the report extension silently. Sets *reviewFile to path.
bool ReadReportFile(const QString& path, report::ReportPages& pages, QWidget* owner, QString* reviewFile);

// Asks for the name of a trace file (.QDV) in the results folder; true with
// *lastFile set when the user chose one. A trace empties its file, so an
// existing one is replaced only when the user says so.
bool SaveTraceDialog(QWidget* parent, const QString& programDir, QString* lastFile);

}  // namespace lintor
