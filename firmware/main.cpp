// Firmware: updates the handheld's firmware through its boot loader with
// firmware.bin of the program folder (the folder of the executable).
#include <QApplication>
#include <QDir>

#include "firmware/firmware_start.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Firmware");
    return firmware::RunFirmware(QDir(QCoreApplication::applicationDirPath()));
}
