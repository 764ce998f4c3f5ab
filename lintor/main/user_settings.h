#pragma once

#include <QSettings>

namespace lintor {

// The user's settings: Lintor/Lintor.ini in the user's config folder.
inline constexpr const char* kUserSettingsName = "Lintor";
inline QSettings UserSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kUserSettingsName, kUserSettingsName);
}
// The same settings held by `owner`: changes reach the file once, from the
// event loop or when the owner ends, instead of at every change.
inline QSettings* OwnedUserSettings(QObject* owner) {
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, kUserSettingsName, kUserSettingsName, owner);
}

}  // namespace lintor
