/*
 * Loads the three sets of data the program starts with, in a fixed order, and gives back all of
 * them or none. The first failure ends the loading and is shown in a message box.
 */
#include "lintor/desktop/program_start.h"

#include "lintor/common/frmmsgbox.h"
#include "lintor/session/devlink_binding.h"

namespace lintor {

namespace {

constexpr const char* kProgramTitle = "Lintor";

void ShowStartFailure(const std::string& why) {
    ShowMessage(QString::fromStdString("Lintor cannot start:\r\n" + why), kButtonSetOk, kProgramTitle);
}

}  // namespace

std::optional<StartupFiles> LoadStartupFiles(const QDir& programDir) {
    auto file = [&](const char* name) { return programDir.filePath(name).toStdString(); };
    std::string error;
    auto defaults = LoadDefaults(file(kDefaultsFile), &error);
    // Each load runs only when the one before it succeeded, so `error` keeps the text of the first
    // failure, and `tables` being set proves that all three are.
    auto messages = defaults ? LoadMessageTable(file(kMessageTableFile), &error) : std::nullopt;
    auto tables = messages ? readcauses(programDir.absolutePath().toStdString(), &error) : std::nullopt;
    if (!tables) {
        ShowStartFailure(error);
        return std::nullopt;
    }
    // These entries do not stop the start; they are only reported, each with the table's file name
    // before it.
    for (const std::string& entry : messages->BuiltInEntries) ReportToStandardError(kMessageTableFile + (": " + entry));
    return StartupFiles{std::move(*defaults), std::move(*messages), std::move(*tables)};
}

}  // namespace lintor
