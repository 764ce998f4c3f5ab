#pragma once

#include <QSettings>

namespace lintor {

// The user's settings: Lintor/Lintor.ini in the user's config folder.
inline QSettings UserSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Lintor", "Lintor"); }

}  // namespace lintor
