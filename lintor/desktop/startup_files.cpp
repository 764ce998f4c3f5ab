#include "lintor/desktop/startup_files.h"

#include "common/frmmsgbox.h"
#include "common/message_table_builtin.h"
#include "lintor/session/devlink_binding.h"

namespace lintor {

namespace {

constexpr const char* kProgramTitle = "Lintor";

void ShowStartFailure(const std::string& why) {
    ShowMessage(QString::fromStdString("Lintor cannot start:\r\n" + why), kButtonSetOk, kProgramTitle);
}

// Every message has a built-in text, so a table that cannot be read, or
// entries of it that are damaged, cost only a line on stderr.
MessageTable LoadMessagesOrBuiltIn(const std::string& path) {
    std::string error;
    auto table = LoadMessageTable(path, &error);
    if (!table) {
        ReportToStandardError(error + "; the built-in texts are used");
        return BuiltInMessageTable();
    }
    for (const std::string& entry : table->BuiltInEntries) ReportToStandardError(kMessageTableFile + (": " + entry));
    return std::move(*table);
}

}  // namespace

std::optional<StartupFiles> LoadStartupFiles(const QDir& programDir) {
    auto file = [&](const char* name) { return programDir.filePath(name).toStdString(); };
    std::string error;
    auto defaults = LoadDefaults(file(kDefaultsFile), &error);
    auto tables = defaults ? readcauses(programDir.absolutePath().toStdString(), &error) : std::nullopt;
    if (!tables) {
        ShowStartFailure(error);
        return std::nullopt;
    }
    return StartupFiles{std::move(*defaults), LoadMessagesOrBuiltIn(file(kMessageTableFile)), std::move(*tables)};
}

}  // namespace lintor
