// Firmware: updates the handheld's firmware through its boot loader with
// firmware.bin of the program folder (the folder of the executable).
#include <QApplication>
#include <QDir>

#include "firmware/firmware_start.h"
#include "common/gui_application.h"
#include "common/program_command_line.h"

int main(int argc, char** argv) {
    const auto commandLine = program_command_line::Parse(
        {"Firmware", "Updates the Lintor handheld's firmware with firmware.bin of the program folder.", {}, {}, {}, {}},
        argc, argv);
    if (commandLine.exitNow) return *commandLine.exitNow;
    lintor::GuiApplication<QApplication> app("Firmware", argc, argv);
    QApplication::setApplicationName("Firmware");
    return firmware::RunFirmware(QDir(QCoreApplication::applicationDirPath()));
}
