#include "lintor/desktop/user_settings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/frmmsgbox.h"
#include "common/text_input.h"
#include "lintor/desktop/settings_text.h"
#include "lintor/session/devlink_binding.h"
#include "platform/clock.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"
#include "platform/user_folders.h"

namespace lintor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsMessageTitle = "Lintor";
// The probe of a failed write writes at least this much beside the file, so
// that a full disk shows as one.
constexpr std::size_t kProbeBytes = 4096;
constexpr const char* kUnknownWriteFailure = "the file could not be written";
constexpr const char* kNotKeptText = "It is left as it is, and the settings of this session will not be kept.";
constexpr const char* kLockNotKeptText =
    "It is left as it is: the stored settings are read, but those of this session will not be kept.";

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

// What the settings file itself holds for this session.
struct SettingsFileLook {
    std::optional<std::string> refusal;  // it cannot be used: why
    bool notSettings = false;            // it reads, but holds no settings
    std::string bytes;                   // what it holds when it reads
};

SettingsFileLook LookAt(const fs::path& path) {
    SettingsFileLook look;
    if (!Exists(path)) return look;
    if ((look.refusal = Refusal(path))) return look;
    platform::FileReadError error{};
    auto bytes = readSettingsFile(path.string(), kMaxSettingsFileSize, &error);
    if (!bytes) {
        look.refusal = FileRefusalText(error, kMaxSettingsFileSize);
        return look;
    }
    look.notSettings = !IsSettingsText(*bytes);
    look.bytes = std::move(*bytes);
    return look;
}

QString FileRefusedText(const QString& path, const std::string& why) {
    return "The settings file " + path + " cannot be used: " + QString::fromStdString(why);
}

QString LockRefusedText(const QString& lock, const std::string& why) {
    return "The lock file " + lock + " of the settings cannot be used: " + QString::fromStdString(why);
}

// Whether the settings of this session live in a file of their own.
bool SettingsSetAside(const QString& path) {
    const SettingsFileLook look = LookAt(path.toStdString());
    return look.refusal || look.notSettings || Refusal((path + kSettingsLockSuffix).toStdString());
}

// A file of this session only, removed when the program ends.
QString SessionSettingsPath() {
    static const QTemporaryDir folder;
    return folder.filePath(kSettingsFileName);
}

// The name a settings file that holds no settings is kept under: the date
// and time it was set aside, and "-2", "-3", ... when that name is taken.
fs::path DamagedFileName(const fs::path& path) {
    const platform::LocalTime t = platform::Clock::Default().LocalNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    const std::string base = path.string() + kDamagedSettingsSuffix + stamp;
    fs::path aside = base;
    for (int n = 2; Exists(aside); ++n) aside = base + "-" + std::to_string(n);
    return aside;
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
    return path.isEmpty() || SettingsSetAside(path) ? SessionSettingsPath() : path;
}

// Why a write of the settings file failed: the store does not say, so the
// steps of a write are taken again beside the file (a new file next to it,
// a block written into it, then removed), and the system's words for the
// first that fails are the reason.
QString WhyNotWritten(const fs::path& path) {
    std::uintmax_t size = 0;
    if (Exists(path)) {
        platform::FileReadError error{};
        const platform::UniqueFd readable(platform::OpenRegularFile(path.string(), &error));
        if (!readable.IsOpen()) return QString::fromStdString(FileRefusalText(error, kMaxSettingsFileSize));
        std::error_code ignored;
        size = fs::file_size(path, ignored);
    }
    std::error_code folder;
    fs::create_directories(path.parent_path(), folder);
    if (folder) return QString::fromStdString(folder.message());
    platform::ReplacementFile probe;
    if (const std::error_code error = probe.Open(path.string())) return QString::fromStdString(error.message());
    const std::vector<std::uint8_t> block(std::max<std::uintmax_t>(size, kProbeBytes));
    if (const std::error_code error = probe.Write(block)) return QString::fromStdString(error.message());
    return kUnknownWriteFailure;  // the probe is removed when it ends
}

// Whether the INI text holds a hardware generation. The store writes the
// section and key as they are spelt here, without escapes.
bool HoldsHardwareChoice(const std::string& ini) {
    const std::string setting = kHardwareTypeSetting;
    const std::string section = "[" + setting.substr(0, setting.find('/')) + "]";
    const std::string key = setting.substr(setting.find('/') + 1) + "=";
    std::istringstream lines(ini);
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.starts_with('[')) inSection = line == section;
        else if (inSection && line.starts_with(key)) return line.size() > key.size();
    }
    return false;
}

bool HardwareChoiceStored(const fs::path& path) {
    const auto bytes = platform::ReadRegularFile(path.string(), kMaxSettingsFileSize);
    return bytes && HoldsHardwareChoice(*bytes);
}

// Says once for each file that its settings were not saved.
void SayNotSaved(const QString& path) {
    static std::set<QString> told;
    if (!told.insert(path).second) return;
    const fs::path file = path.toStdString();
    if (showSettingsNotSaved) showSettingsNotSaved(SettingsNotSavedText(path, WhyNotWritten(file), HardwareChoiceStored(file)));
}

}  // namespace

std::function<std::optional<std::string>(const std::string& path, std::size_t limit, platform::FileReadError* error)>
    readSettingsFile = [](const std::string& path, std::size_t limit, platform::FileReadError* error) {
        return platform::ReadRegularFile(path, limit, error);
    };

std::function<void(const QString& message)> showSettingsNotSaved = [](const QString& message) {
    // From the event loop: a write may fail while a window is being made or ends.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [message] { ShowMessage(message, kButtonSetOk, kSettingsMessageTitle, QApplication::activeWindow()); },
        Qt::QueuedConnection);
};

QString SettingsNotSavedText(const QString& path, const QString& reason, bool hardwareStored) {
    QString text = "The settings could not be saved in " + path + ": " + reason +
                   ".\r\nThe numbers entered and the choices made in this session are not kept.";
    if (!hardwareStored) text += "\r\nThe hardware generation will be asked for again at the next start.";
    return text;
}

QString UserSettingsPath() {
    const auto folder = platform::ProgramFolder(platform::UserFolder::Config);
    return folder ? QString::fromStdString((*folder / kSettingsFileName).string()) : QString();
}

UserSettingsFile::UserSettingsFile(QObject* owner) : QSettings(SettingsFileInUse(), QSettings::IniFormat, owner) {}

UserSettingsFile::~UserSettingsFile() {
    // Changes not yet written wait for an event of this object: handled
    // here, the write's outcome can still be looked at.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

bool UserSettingsFile::Save() {
    sync();
    if (status() != QSettings::AccessError) return true;
    SayNotSaved(fileName());
    return false;
}

bool UserSettingsFile::event(QEvent* event) {
    const bool write = event->type() == QEvent::UpdateRequest;
    const bool handled = QSettings::event(event);
    if (write && status() == QSettings::AccessError) SayNotSaved(fileName());
    return handled;
}

UserSettingsFile UserSettings() { return UserSettingsFile(); }

UserSettingsFile* OwnedUserSettings(QObject* owner) { return new UserSettingsFile(owner); }

QString PrepareUserSettings() {
    const QString path = UserSettingsPath();
    if (path.isEmpty()) return QString();
    MoveFromOlderFolder(path.toStdString());
    const SettingsFileLook look = LookAt(path.toStdString());
    if (look.refusal) return FileRefusedText(path, *look.refusal) + ".\r\n" + kNotKeptText;
    QStringList said;
    if (look.notSettings) {
        // Moved aside, never rewritten: what it held stays for the user to look at.
        const fs::path aside = DamagedFileName(path.toStdString());
        std::error_code error;
        fs::rename(path.toStdString(), aside, error);
        if (error)
            return "The settings file " + path + " holds no settings, and it cannot be set aside: " +
                   QString::fromStdString(error.message()) + ".\r\n" + kNotKeptText;
        said << "The settings file " + path + " holds no settings: it is kept as " +
                    QString::fromStdString(aside.string()) + ", and new settings are started.";
    }
    const QString lock = path + kSettingsLockSuffix;
    if (const auto why = Refusal(lock.toStdString())) {
        // Only writing needs the lock: the stored settings are still read, from a copy.
        const SettingsFileLook stored = LookAt(path.toStdString());
        if (const std::error_code error = platform::ReplaceFile(SessionSettingsPath().toStdString(), stored.bytes))
            ReportToStandardError("the stored settings cannot be copied for this session: " + error.message());
        said << LockRefusedText(lock, *why) + ".\r\n" + kLockNotKeptText;
    }
    return said.join("\r\n");
}

}  // namespace lintor
