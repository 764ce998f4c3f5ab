#include "firmware/firmware_start.h"

#include <QApplication>
#include <cstdio>

#include "firmware/form_firmware.h"
#include "common/library_notices.h"
#include "common/defaults.h"
#include "common/frmmsgbox.h"
#include "common/gui_time.h"

namespace firmware {

namespace {
constexpr const char* kLibraryErrorTitle = "Device Link Error";

void ShowLibraryError(const std::string& message) {
    std::fprintf(stderr, "Firmware: %s\n", message.c_str());
    lintor::ShowMessage(QString::fromStdString(message), lintor::kButtonSetOk, kLibraryErrorTitle);
}
}  // namespace

int RunFirmware(const QDir& programDir) {
    lintor::GuiTime::ScaleFromEnvironment();
    std::string error;
    const auto defaults = lintor::LoadDefaults(programDir.filePath(kDefaultsFile).toStdString(), &error);
    if (!defaults) {
        lintor::ShowMessage(QString::fromStdString("Firmware cannot start:\r\n" + error), lintor::kButtonSetOk, kFirmwareTitle);
        return kExitStartFailed;
    }
    FirmwareBinding dll(programDir.filePath(lintor::kDevLinkLibraryName).toStdString(), ShowLibraryError);
    // Every export is looked up before the port is opened: a library that
    // lacked one would otherwise be found out with the handheld waiting in
    // its boot loader, half-way through an update.
    if (const auto missing = dll.MissingExports()) {
        ShowLibraryError(*missing);
        return lintor::kExitDevLinkMissing;
    }
    FormFirmWare dialog(dll, programDir.absolutePath());
    dialog.Load(defaults->ComPort);
    // Modeless: the update goes on and can be aborted while a box is up.
    lintor::LibraryNotices notices(dll, &dialog, kFirmwareTitle, lintor::NoticeBoxes::Modeless);
    dialog.show();
    return QApplication::exec();
}

}  // namespace firmware
