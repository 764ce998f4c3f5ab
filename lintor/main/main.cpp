// Lintor: the main program. Reads its data files from the program folder
// (the folder of the executable), then shows the main window.
#include <QApplication>
#include <QDir>

#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "lintor/main/connection_sequence.h"
#include "lintor/session/devlink_binding.h"
#include "common/library_notices.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/main_window_life.h"
#include "lintor/main/page_runs.h"
#include "lintor/desktop/startup_files.h"
#include "lintor/desktop/single_instance.h"
#include "lintor/session/record_copy.h"
#include "common/gui_application.h"
#include "common/program_command_line.h"

namespace {
// The link library reads its options ("/B<port>:<baud>", "/C<port>:<divisor>",
// "/T<port>:<trace mask>") from the program's own command line.
bool IsLinkOption(const QString& argument) { return argument.startsWith(QLatin1Char('/')); }
}  // namespace

int main(int argc, char** argv) {
    const auto commandLine = program_command_line::Parse(
        {"Lintor", "Drives the Lintor handheld ISDN line tester over a serial cable.", "options",
         "Options of the serial link for COM port n: /Bn:baud (rate), /Cn:divisor (rate divisor), "
         "/Tn:mask (trace mask), e.g. /T3:255.",
         "[/Bn:baud] [/Cn:divisor] [/Tn:mask]", IsLinkOption},
        argc, argv);
    if (commandLine.exitNow) return *commandLine.exitNow;
    lintor::GuiApplication<QApplication> app("Lintor", argc, argv);
    QApplication::setApplicationName("Lintor");
    // A second Lintor ends here, before it reads or writes anything: the
    // running one shows itself, or the second says that one runs.
    const auto lockFolder = lintor::InstanceLockFolder();
    std::optional<lintor::SingleInstance> instance;
    if (lockFolder) instance.emplace(*lockFolder);
    if (instance && !instance->First()) return lintor::SecondStart(*lockFolder);
    lintor::GuiTime::ScaleFromEnvironment();
    const QDir programDir(QCoreApplication::applicationDirPath());
    auto file = [&](const char* name) { return programDir.filePath(name).toStdString(); };
    const auto startup = lintor::LoadStartupFiles(programDir);
    if (!startup) return lintor::kExitStartFailed;

    lintor::DevLinkBinding binding(file(lintor::kDevLinkLibraryName), [](const std::string& message) {
        lintor::ReportToStandardError(message);
        lintor::ShowMessage(QString::fromStdString(message), lintor::kButtonSetOk, "Device Link Error");
    });
    lintor::Test_Dll dll(binding);
    lintor::MdiFormLintor window(dll);
    window.State().ComPort = static_cast<std::int16_t>(startup->defaults.ComPort);
    window.SetReferenceData(startup->defaults, startup->tables);
    window.SetMessageTable(startup->messages);
    window.Run().SpeechNumber = startup->defaults.SpeechNumber;
    lintor::LibraryNotices notices(binding, &window, window.windowTitle(), lintor::NoticeBoxes::Modal);
    lintor::MainWindowLife life(window, programDir.absolutePath(), lintor::UserShortcutFolders());
    lintor::ConnectionSequence connection(window, life, programDir.absolutePath());
    window.PageRunner().playPassSound = [&life] { life.PlayWaveFile(lintor::kPassSoundFile); };
    life.Load();
    window.show();
    std::optional<lintor::ShowOnSecondStart> showOnSecondStart;
    if (instance) showOnSecondStart.emplace(*lockFolder, [&window] { lintor::BringToFront(&window); });
    return app.exec();
}
