#include "lintor/desktop/user_settings.h"

#include <QTemporaryDir>
#include <filesystem>
#include <optional>
#include <string>

#include "lintor/common/text_input.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"

namespace lintor {

namespace {

namespace fs = std::filesystem;

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Why an existing settings file (or its lock file) cannot be used; nothing
// when it can or when there is none yet (the first write makes it).
std::optional<std::string> Refusal(const fs::path& path) {
    if (!Exists(path)) return std::nullopt;
    const auto error = platform::CheckRegularFile(path.string(), kMaxSettingsFileSize);
    if (!error) return std::nullopt;
    return FileRefusalText(*error, kMaxSettingsFileSize);
}

// What keeps the settings file at `path` from being used, as the user is told.
std::optional<QString> Problem(const QString& path) {
    if (const auto why = Refusal(path.toStdString()))
        return "The settings file " + path + " cannot be used: " + QString::fromStdString(*why);
    const QString lock = path + kSettingsLockSuffix;
    if (const auto why = Refusal(lock.toStdString()))
        return "The lock file " + lock + " of the settings cannot be used: " + QString::fromStdString(*why);
    return std::nullopt;
}

// A file of this session only, removed when the program ends.
QString SessionSettingsPath() {
    static const QTemporaryDir folder;
    return folder.filePath(kSettingsFileName);
}

void MoveFromOlderFolder(const fs::path& path) {
    const auto base = platform::UserBaseFolder(platform::UserFolder::Config);
    if (!base || Exists(path)) return;  // the suite's own file wins
    const fs::path older = *base / kOlderSettingsFolder / kSettingsFileName;
    if (!Exists(older) || Refusal(older)) return;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::rename(older, path, ec);
    if (!ec) fs::remove(older.parent_path(), ec);  // only when that leaves it empty
}

// The file the settings of this session live in.
QString SettingsFileInUse() {
    const QString path = UserSettingsPath();
    return path.isEmpty() || Problem(path) ? SessionSettingsPath() : path;
}

}  // namespace

QString UserSettingsPath() {
    const auto folder = platform::ProgramFolder(platform::UserFolder::Config);
    return folder ? QString::fromStdString((*folder / kSettingsFileName).string()) : QString();
}

QSettings UserSettings() { return QSettings(SettingsFileInUse(), QSettings::IniFormat); }

QSettings* OwnedUserSettings(QObject* owner) { return new QSettings(SettingsFileInUse(), QSettings::IniFormat, owner); }

QString PrepareUserSettings() {
    const QString path = UserSettingsPath();
    if (path.isEmpty()) return QString();
    MoveFromOlderFolder(path.toStdString());
    const auto problem = Problem(path);
    if (!problem) return QString();
    return *problem + ".\r\nIt is left as it is, and the settings of this session will not be kept.";
}

}  // namespace lintor
