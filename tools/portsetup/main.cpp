// portsetup: chooses the COM port of Lintor and the Firmware program in the
// defaults file dat/Default.Dat below the current folder.
#include <QApplication>
#include <QDir>

#include "tools/portsetup/lintor_port_setup.h"

namespace {
constexpr int kExitNotLoaded = 1;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    portsetup::Lintor_port_setup window(QDir::currentPath().toStdString());
    if (!window.Load()) return kExitNotLoaded;
    window.show();
    return app.exec();
}
