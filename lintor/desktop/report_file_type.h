#pragma once
// The report file type: "*.LNT" and "*.lnt" are "Lintor Results", a kind of
// plain text, so a double-clicked report opens in the desktop's text
// editor. Registered for this user as an XDG MIME package in the user's
// data folder; a registration that fails leaves the program without it.
#include <QString>
#include <string>

namespace lintor {

inline constexpr const char* kReportMimeType = "text/x-lintor-results";
inline constexpr const char* kReportTypeName = "Lintor Results";
inline constexpr const char* kReportMimePackage = "mime/packages/lintor-results.xml";
inline constexpr const char* kUpdateMimeDatabase = "update-mime-database";
// How long a waited rebuild of the MIME database may take: the outside
// program's own time, which a test's time scale does not shorten.
inline constexpr int kUpdateMimeDatabaseLimitMs = 10000;

// The package's text.
QString ReportMimePackage();

// Waited for, or left running on its own.
enum class MimeRebuild { Wait, InBackground };

// Writes the package below `dataHome` when it is missing or differs, then
// rebuilds that MIME database with update-mime-database when it is
// installed. Returns whether the package was written; when it could not be
// (a FIFO, device or folder by its name is left as it is, without waiting),
// *problem says which file and why.
bool RegisterReportType(const QString& dataHome, MimeRebuild rebuild = MimeRebuild::Wait,
                        std::string* problem = nullptr);
// The same in the user's data folder ($XDG_DATA_HOME, ~/.local/share),
// at start: the rebuild runs beside the program, which does not wait.
// What could not be written, or "".
std::string RegisterReportType();

}  // namespace lintor
