// launcher: opens one program or document, named on its command line or in
// CorvaneRun.ini of the current folder, and ends. It shows nothing.
#include <QCoreApplication>

#include "tools/launcher/launch_target.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const launcher::Target target =
        arguments.isEmpty() ? launcher::TargetOfSettingsFile() : launcher::TargetOfArguments(arguments);
    if (target.failure != launcher::kExitOpened) return target.failure;
    // Longer targets did not fit the launcher's buffer; opening a cut one
    // could open something else.
    if (target.text.size() > launcher::kMaxTargetLength) return launcher::kExitTargetTooLong;
    launcher::OpenTarget(target.text);
    return launcher::kExitOpened;
}
