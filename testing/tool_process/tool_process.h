#pragma once
// Helpers for the tests of the programs: stub programs that record how they
// were started, and running a built program as its own process.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace tool_process {

// Writes an executable script at `path`: it appends one line to `record`
// holding its argument count and each argument in angle brackets, and then
// runs `afterRecord` (shell text of the test's own choosing, may be empty).
void WriteRecordingStub(const std::filesystem::path& path, const std::filesystem::path& record,
                        const std::string& afterRecord = "");

// The lines written so far to a record ("" when there is none).
std::string ReadRecord(const std::filesystem::path& record);

// Waits at most `timeoutMs` until `record` holds `lines` lines.
bool WaitForRecordLines(const std::filesystem::path& record, int lines, int timeoutMs);

struct ToolRun {
    int exitCode = -1;
    bool crashed = false;
    QString standardOutput;
    QString standardError;
    qint64 elapsedMs = 0;
};

// Runs `program` with `arguments` in `folder` with `environment` and waits
// for its end.
ToolRun RunTool(const QString& program, const QStringList& arguments, const std::filesystem::path& folder,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace tool_process
