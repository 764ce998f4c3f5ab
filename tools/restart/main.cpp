// restart: started by Lintor when the user asks for a new hardware choice.
// It waits until Lintor has closed, then starts Lintor of its own folder
// again and ends. It shows nothing and takes no arguments.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

#include "common/gui_time.h"
#include "common/program_start.h"
#include "common/program_command_line.h"

namespace {
// Time for the closing Lintor to let go of its port and files.
constexpr int kRestartDelayMs = 2000;
constexpr char kMainProgramName[] = "Lintor";
constexpr int kExitStartFailed = 1;

int StartMainProgram() {
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(kMainProgramName);
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        std::fprintf(stderr, "restart: %s is missing or not executable\n", qPrintable(program));
        return kExitStartFailed;
    }
    // Detached: Lintor must outlive restart.
    if (!lintor::StartDetached(program)) {
        std::fprintf(stderr, "restart: cannot start %s\n", qPrintable(program));
        return kExitStartFailed;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    const auto commandLine = program_command_line::Parse(
        {"restart", "Waits until Lintor has closed, then starts Lintor of its own folder again.", {}, {}, {}, {}},
        argc, argv);
    if (commandLine.exitNow) return *commandLine.exitNow;
    QCoreApplication app(argc, argv);
    lintor::GuiTime::ScaleFromEnvironment();
    QTimer::singleShot(lintor::GuiTime::Ms(kRestartDelayMs), &app, [] { QCoreApplication::exit(StartMainProgram()); });
    return app.exec();
}
