#pragma once
// The user's settings: "Lintor.ini" in the suite's config folder
// ($XDG_CONFIG_HOME/lintor, else ~/.config/lintor), beside the port map, for
// every program of the suite. The file comes from outside the program: one
// that is no small regular file (a FIFO, a device, a folder, a file over
// kMaxSettingsFileSize) is never opened or written, and the settings then
// live in a file of this session only. A link to a regular file is followed.
// The settings store guards each write with a lock file beside the file
// ("Lintor.ini.lock"), which it creates, reads and removes: that name gets
// the same rule, as a FIFO or a folder there would hold every write for ever.
//
// A settings file that cannot be read is said at the start with the
// system's reason, and the session keeps its settings in a file of its own.
// One that reads but holds no settings (random bytes, a binary file, one
// huge line) is moved aside to "Lintor.ini.damaged-<date>-<time>", said
// once, and the settings start afresh: it is never rewritten. A lock file
// that cannot be used gives up only the writes: the stored settings are
// still read, from a copy of this session's own.
//
// A write that does not reach the file (a full disk, a folder that cannot be
// written, a file that cannot be read) leaves the file as it was and is said
// once for that file in the program's run: which file, the system's reason,
// and that what was chosen is not kept.
#include <QSettings>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/regular_file.h"

namespace lintor {

inline constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;
inline constexpr const char* kSettingsFileName = "Lintor.ini";
// The settings store's own lock file: this ending after the file's name.
inline constexpr const char* kSettingsLockSuffix = ".lock";
// The ending of the name a settings file that holds no settings is kept
// under, before the date and time ("Lintor.ini.damaged-20240131-090507").
inline constexpr const char* kDamagedSettingsSuffix = ".damaged-";
// Where earlier versions kept the file, in the user's config folder.
inline constexpr const char* kOlderSettingsFolder = "Lintor";
// The stored hardware generation; without it the choice is asked for at the start.
inline constexpr const char* kHardwareTypeSetting = "Software/HWtype";

// The settings file; empty when the environment names no config folder.
QString UserSettingsPath();

// The settings object of the user's settings: the file above or, when that
// is set aside, the session's own file. Its writes (when it ends, from the
// event loop, or by Save) that fail are said.
class UserSettingsFile : public QSettings {
public:
    explicit UserSettingsFile(QObject* owner = nullptr);
    ~UserSettingsFile() override;
    // Writes the changes now; false, after saying so, when they did not
    // reach the file.
    bool Save();

protected:
    bool event(QEvent* event) override;
};

UserSettingsFile UserSettings();
// The same settings held by `owner`: changes reach the file once, from the
// event loop or when the owner ends, instead of at every change.
UserSettingsFile* OwnedUserSettings(QObject* owner);

// Runs once at start, before any setting is read: moves the file of an
// earlier version into the suite's folder (when the suite has none yet),
// then looks at it and at its lock file: one that holds no settings is moved
// aside. The message for the user when the file or its lock file cannot be
// used or the file was moved aside, else "".
QString PrepareUserSettings();

// How the settings file is read when it is looked at: the platform's guarded
// read. Tests put another in its place (as root, permission bits refuse no
// read).
extern std::function<std::optional<std::string>(const std::string& path, std::size_t limit,
                                                 platform::FileReadError* error)>
    readSettingsFile;

// Tells the user that the settings were not saved; the program's message
// box, shown from the event loop, by default.
extern std::function<void(const QString& message)> showSettingsNotSaved;

// The message for settings that could not be written to `path`, for `reason`.
// `hardwareStored`: the file holds a hardware generation, so it is not asked
// for again.
QString SettingsNotSavedText(const QString& path, const QString& reason, bool hardwareStored);

}  // namespace lintor
