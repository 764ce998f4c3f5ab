// launcher: opens one program or document, named on its command line or in
// CorvaneRun.ini of the current folder, and ends. It shows nothing.
#include <QCoreApplication>

#include "common/program_command_line.h"
#include "tools/launcher/launch_target.h"

int main(int argc, char** argv) {
    const auto commandLine = program_command_line::Parse(
        {"launcher",
         "Opens one program of the current folder or one document, named on the command line or\n"
         "on the first line of CorvaneRun.ini in the current folder.",
         "target",
         "The program or document; its words are joined by blanks. Put it after -- when it "
         "begins with '-'.",
         "[--] [target...]", {}},
        argc, argv);
    if (commandLine.exitNow) return *commandLine.exitNow;
    QCoreApplication app(argc, argv);
    const QStringList& arguments = commandLine.arguments;
    const launcher::Target target =
        arguments.isEmpty() ? launcher::TargetOfSettingsFile() : launcher::TargetOfArguments(arguments);
    if (target.failure != launcher::kExitOpened) return target.failure;
    // Longer targets did not fit the launcher's buffer; opening a cut one
    // could open something else.
    if (target.text.size() > launcher::kMaxTargetLength) return launcher::kExitTargetTooLong;
    launcher::OpenTarget(target.text);
    return launcher::kExitOpened;
}
