#include "lintor/desktop/start_settings.h"

namespace lintor {

namespace {
// The sections a first start clears: the program's own, the number
// histories, an old list of test numbers and the view switches.
constexpr const char* kFirstStartSections[] = {"Software", "B1 Numbers", "B2 Numbers", "Test Numbers", "Parameters"};
constexpr int kMinorDigits = 2;
}  // namespace

QString VersionText(int major, int minor, int revision) {
    return QString("%1.%2-%3").arg(major).arg(minor, kMinorDigits, 10, QChar('0')).arg(revision);
}

QString ProgramVersionText() { return VersionText(kVersionMajor, kVersionMinor, kVersionRevision); }

QString MainCaption(const QString& versionText) { return "Lintor (V" + versionText + "),  Corvane."; }

bool StartVersionSettings(QSettings& settings, const QString& versionText) {
    const bool firstStart = settings.value("Software/Version", QString()).toString().isEmpty();
    if (firstStart) {
        for (const char* section : kFirstStartSections) settings.remove(section);
    }
    settings.setValue("Software/Version", versionText);
    return firstStart;
}

bool StartToolbarSetting(QSettings& settings) {
    settings.setValue("Parameters/ToolBar", "1");
    return settings.value("Parameters/ToolBar", "0").toString() == "1";
}

}  // namespace lintor
