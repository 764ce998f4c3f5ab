#include "firmware/firmware_start.h"

#include <QApplication>
#include <cstdio>

#include "firmware/form_firmware.h"
#include "firmware/library_notices.h"
#include "lintor/common/defaults.h"
#include "lintor/common/frmmsgbox.h"
#include "lintor/common/gui_time.h"

namespace firmware {

namespace {
constexpr const char* kProgramTitle = "Firmware Updater";
}  // namespace

int RunFirmware(const QDir& programDir) {
    lintor::GuiTime::ScaleFromEnvironment();
    std::string error;
    const auto defaults = lintor::LoadDefaults(programDir.filePath(kDefaultsFile).toStdString(), &error);
    if (!defaults) {
        lintor::ShowMessage(QString::fromStdString("Firmware cannot start:\r\n" + error), 0, kProgramTitle);
        return kExitStartFailed;
    }
    FirmwareBinding dll(programDir.filePath(lintor::kDevLinkLibraryName).toStdString(),
                        [](const std::string& message) {
                            std::fprintf(stderr, "Firmware: %s\n", message.c_str());
                            lintor::ShowMessage(QString::fromStdString(message), 0, "Device Link Error");
                        });
    FormFirmWare dialog(dll, programDir.absolutePath());
    dialog.Load(defaults->ComPort);
    LibraryNotices notices(dll, &dialog);
    dialog.show();
    return QApplication::exec();
}

}  // namespace firmware
