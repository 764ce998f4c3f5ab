// portsetup: chooses the COM port of Lintor and the Firmware program in the
// defaults file dat/Default.Dat below the current folder.
#include <QApplication>
#include <QDir>

#include "common/gui_application.h"
#include "common/program_command_line.h"
#include "tools/portsetup/lintor_port_setup.h"

namespace {
constexpr int kExitNotLoaded = 1;
}

int main(int argc, char** argv) {
    const auto commandLine = program_command_line::Parse(
        {"portsetup",
         "Chooses the COM port of Lintor and the Firmware program in dat/Default.Dat below the\n"
         "current folder; start it in the program folder.",
         {}, {}, {}, {}},
        argc, argv);
    if (commandLine.exitNow) return *commandLine.exitNow;
    lintor::GuiApplication<QApplication> app("portsetup", argc, argv);
    portsetup::Lintor_port_setup window(QDir::currentPath().toStdString());
    if (!window.Load()) return kExitNotLoaded;
    window.show();
    return app.exec();
}
