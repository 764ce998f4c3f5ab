#pragma once
// Opening a file as the desktop would: an executable file is started
// detached with its arguments (no shell), any other file goes to the
// desktop's opener (common/program_start.h). The request and a
// failure are written to the device link's trace; a failure is recorded as
// the last error, never shown. There is no window show command on Linux:
// the started program's windows are its own, so the caller's value only
// appears in the trace line.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace lintor {

class DevLinkBinding;

// Outcome values as the program classifies them: above 32 is success,
// 0 to 32 a failure of the table in ShellErrorFor.
inline constexpr int kShellStarted = 33;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellAccessDenied = 5;
inline constexpr int kShellBadExecutable = 11;
inline constexpr int kShellNoAssociation = 31;
inline constexpr int kShellLastFailure = 32;

struct ShellError {
    std::int32_t number = 0;
    QString text;
    bool operator==(const ShellError&) const = default;
};

// The error number and text of a failed outcome value (0 to 32).
ShellError ShellErrorFor(int value);

// The error state: the last failure shellex recorded.
struct RecordedError {
    std::int32_t number = 0;
    QString source;  // the program's name + ".GShell"
    QString text;
};
const RecordedError& LastRecordedError();
void ClearRecordedError();

// Hands a file that is not a program to the desktop; the desktop's opener by default.
extern std::function<bool(const QUrl& file)> openDocument;

// Starts `file` with `arguments` in `directory` (empty: the current one), or
// opens it. True when it was started or handed over.
bool shellex(DevLinkBinding& dll, const QString& file, int showCommand, const QStringList& arguments,
             const QString& directory);

}  // namespace lintor
