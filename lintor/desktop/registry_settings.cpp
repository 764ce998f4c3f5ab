/*
 * Reads text values named by registry-style paths out of INI files. SplitRegPath takes the hive
 * off the path, ReadRegString turns the rest into a maker, a program and a key for QSettings, and
 * FindAnalyserPath tries one such path per version number. Two results mean no value: an empty
 * text for a path that is refused or whose hive has no store, and kRegistryError for a missing or
 * overlong value.
 */
#include "lintor/desktop/registry_settings.h"

#include <QSettings>
#include <QStringList>
#include <array>
#include <utility>

#include "common/frmmsgbox.h"

namespace lintor {

namespace {
constexpr const char* kHivePrefix = "HKEY_";
constexpr QChar kSeparator = u'\\';
constexpr const char* kSoftwareKey = "SOFTWARE";
// %1 takes the minor version, so 255 gives the key "2.255.0".
constexpr const char* kAnalyserKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmor\\Dravik software\\2.%1.0";
constexpr const char* kAnalyserValue = "InstallPath";

constexpr std::array<std::pair<const char*, Hive>, 7> kHives{{
    {"HKEY_CLASSES_ROOT", Hive::ClassesRoot},
    {"HKEY_CURRENT_USER", Hive::CurrentUser},
    {"HKEY_LOCAL_MACHINE", Hive::LocalMachine},
    {"HKEY_USERS", Hive::Users},
    {"HKEY_PERFORMANCE_DATA", Hive::PerformanceData},
    {"HKEY_CURRENT_CONFIG", Hive::CurrentConfig},
    {"HKEY_DYN_DATA", Hive::DynData},
}};

QString LeftTrimBlanks(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ') ++first;
    return text.mid(first);
}
}  // namespace

std::function<void(const QString& prompt)> showIncorrectRegPath = [](const QString& prompt) {
    ShowMessage(prompt, kButtonSetOk, QString());
};

Hive HiveFromName(const QString& name) {
    for (const auto& [text, hive] : kHives)
        if (name == QLatin1String(text)) return hive;
    return Hive::None;
}

// Only the form is checked: "HKEY_OTHER\x" still returns true, with Hive::None and the path "x",
// so callers must look at the hive as well. On false neither argument has been changed.
bool SplitRegPath(QString& path, Hive& hive) {
    if (!path.startsWith(QLatin1String(kHivePrefix)) || path.endsWith(kSeparator)) {
        if (showIncorrectRegPath) showIncorrectRegPath(QString(kIncorrectFormatPrompt) + "\n\n" + path);
        return false;
    }
    const qsizetype split = path.indexOf(kSeparator);
    if (split < 0) {
        hive = HiveFromName(path);
        path.clear();
    } else {
        hive = HiveFromName(path.left(split));
        path = path.mid(split + 1);
    }
    return true;
}

QString ReadRegString(const QString& path, const QString& valueName) {
    QString subKey = path;
    Hive hive = Hive::None;
    if (!SplitRegPath(subKey, hive)) return QString();
    if (hive != Hive::LocalMachine && hive != Hive::CurrentUser) return QString();
    // For example "SOFTWARE\Kelmor\Dravik software\2.255.0" loses its first name, gives the maker
    // "Kelmor" and the program "Dravik software", and leaves "2.255.0", which with the value name
    // becomes the key "2.255.0/InstallPath".
    QStringList names = subKey.split(kSeparator, Qt::SkipEmptyParts);
    if (!names.isEmpty() && names.front().compare(QLatin1String(kSoftwareKey), Qt::CaseInsensitive) == 0)
        names.removeFirst();
    if (names.size() < 2) return kRegistryError;  // no maker and program: no such key
    const QString maker = names.takeFirst();
    const QString program = names.takeFirst();
    QSettings store(QSettings::IniFormat,
                    hive == Hive::LocalMachine ? QSettings::SystemScope : QSettings::UserScope, maker, program);
    // Without this a value missing from the chosen file could be answered from a more general one,
    // such as the system's for a user path.
    store.setFallbacksEnabled(false);
    names.append(valueName);
    const QString key = names.join(u'/');
    if (store.status() != QSettings::NoError || !store.contains(key)) return kRegistryError;
    const QString value = store.value(key).toString();
    // With a buffer of 255, a text of 254 characters still fits beside its NUL and one of 255 does
    // not. The length is taken before the leading blanks are dropped.
    if (value.size() >= kRegValueBufferSize) return kRegistryError;
    return LeftTrimBlanks(value);
}

QString FindAnalyserPath() {
    QString result = kAnalyserNotFound;
    // Counting down makes the newest version win. Anything but kRegistryError ends the search,
    // even an empty value; when no version has one, the last kRegistryError is the result.
    for (int n = kAnalyserNewestMinor; n >= kAnalyserOldestMinor; --n) {
        result = ReadRegString(QString(kAnalyserKey).arg(n), kAnalyserValue);
        if (result != kRegistryError) break;
    }
    return result;
}

}  // namespace lintor
