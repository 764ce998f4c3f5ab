#include "lintor/desktop/start_settings.h"

#include "lintor_version.h"

namespace lintor {

namespace {
// The sections a first start clears: the program's own, the number
// histories, an old list of test numbers and the view switches.
constexpr const char* kFirstStartSections[] = {"Software", "B1 Numbers", "B2 Numbers", "Test Numbers", "Parameters"};

// Writes `value` only when the store holds another: the settings object then
// has nothing to write, and a later start leaves the file (and the disk's
// flush of it, which can stall on a busy disk) alone.
void SetIfChanged(QSettings& settings, const QString& key, const QString& value) {
    if (!settings.contains(key) || settings.value(key).toString() != value) settings.setValue(key, value);
}
}  // namespace

QString VersionText(int major, int minor, int revision) {
    return QString::fromStdString(lintor_version::Text(major, minor, revision));
}

QString ProgramVersionText() { return QString::fromStdString(lintor_version::Text()); }

QString MainCaption(const QString& versionText) { return "Lintor (V" + versionText + "),  Corvane."; }

bool StartVersionSettings(QSettings& settings, const QString& versionText) {
    const bool firstStart = settings.value("Software/Version", QString()).toString().isEmpty();
    if (firstStart) {
        for (const char* section : kFirstStartSections) settings.remove(section);
    }
    SetIfChanged(settings, "Software/Version", versionText);
    return firstStart;
}

bool StartToolbarSetting(QSettings& settings) {
    SetIfChanged(settings, "Parameters/ToolBar", "1");
    return settings.value("Parameters/ToolBar", "0").toString() == "1";
}

}  // namespace lintor
