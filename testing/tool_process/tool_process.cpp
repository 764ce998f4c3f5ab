/*
 * Sets up and observes programs that run as processes of their own. A stub script appends its
 * arguments to a record file, which is then polled, because the stub writes it from another
 * process at a time the test does not control. RunTool instead blocks until the program ends and
 * returns its result.
 */
#include "testing/tool_process/tool_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace tool_process {

namespace {
constexpr int kPollMs = 5;
constexpr int kToolTimeoutMs = 20000;
}  // namespace

// Called with `a b` and `c`, the stub writes `2 <a b> <c>`. The record's path stands in single
// quotes in the script, so it may hold spaces but no single quote.
void WriteRecordingStub(const std::filesystem::path& path, const std::filesystem::path& record,
                        const std::string& afterRecord) {
    std::ofstream out(path);
    out << "#!/bin/sh\n"
        << "line=\"$#\"\n"
        << "for a in \"$@\"; do line=\"$line <$a>\"; done\n"
        << "echo \"$line\" >> '" << record.string() << "'\n"
        << afterRecord << "\n";
    // Closing flushes the script and ends write access; Linux refuses to execute a file still open
    // for writing.
    out.close();
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

std::string ReadRecord(const std::filesystem::path& record) {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitForRecordLines(const std::filesystem::path& record, int lines, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const std::string text = ReadRecord(record);
        // Counting line ends leaves out a line still being written. The check comes before the
        // timeout, so the record is read at least once.
        if (std::count(text.begin(), text.end(), '\n') >= lines) return true;
        if (timer.elapsed() > timeoutMs) return false;
        QThread::msleep(kPollMs);
    }
}

ToolRun RunTool(const QString& program, const QStringList& arguments, const std::filesystem::path& folder,
                const QProcessEnvironment& environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start();
    ToolRun run;
    // Also false when the program could not be started. The run then keeps its defaults, with exit
    // code -1 and no output.
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.elapsedMs = timer.elapsed();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

}  // namespace tool_process
