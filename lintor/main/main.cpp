// Lintor: the main program. Reads its data files from the program folder
// (the folder of the executable), then shows the main window.
#include <QApplication>
#include <QDir>

#include "lintor/common/defaults.h"
#include "lintor/common/frmmsgbox.h"
#include "lintor/common/gui_time.h"
#include "lintor/common/message_table.h"
#include "lintor/main/devlink_binding.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/reference_tables.h"
#include "lintor/main/test_dll.h"

namespace {

constexpr int kExitStartFailed = 1;
constexpr const char* kDefaultsFile = "dat/Default.dat";
constexpr const char* kMessageTableFile = "dat/msgbox.dat";

int StartFailed(const std::string& why) {
    lintor::ShowMessage(QString::fromStdString("Lintor cannot start:\r\n" + why), 0, "Lintor");
    return kExitStartFailed;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lintor");
    lintor::GuiTime::ScaleFromEnvironment();
    const QDir programDir(QCoreApplication::applicationDirPath());
    auto file = [&](const char* name) { return programDir.filePath(name).toStdString(); };

    std::string error;
    auto defaults = lintor::LoadDefaults(file(kDefaultsFile), &error);
    if (!defaults) return StartFailed(error);
    auto messages = lintor::LoadMessageTable(file(kMessageTableFile), &error);
    if (!messages) return StartFailed(error);
    auto tables = lintor::readcauses(programDir.absolutePath().toStdString(), &error);
    if (!tables) return StartFailed(error);

    lintor::DevLinkBinding binding(file(lintor::kDevLinkLibraryName), [](const std::string& message) {
        lintor::ReportToStandardError(message);
        lintor::ShowMessage(QString::fromStdString(message), 0, "Device Link Error");
    });
    lintor::Test_Dll dll(binding);
    lintor::MdiFormLintor window(dll);
    window.State().ComPort = static_cast<std::int16_t>(defaults->ComPort);
    window.SetReferenceData(*defaults, *tables);
    window.SetMessageTable(*messages);
    window.Run().SpeechNumber = defaults->SpeechNumber;
    // A later save writes all 13 history entries back, so they are read first.
    window.LoadUserSettings();
    window.show();
    return app.exec();
}
