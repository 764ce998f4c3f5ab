#pragma once
// Settings read by a registry path written as text, as the program names
// them ("HKEY_LOCAL_MACHINE\SOFTWARE\<maker>\<program>\<key>..."), over
// QSettings: HKEY_LOCAL_MACHINE is the system scope, HKEY_CURRENT_USER the
// user's own scope (without falling back to the system's); the other hives
// have no store here. Below the hive, "SOFTWARE" is dropped, the next two
// names are the maker and the program (the INI file "<maker>/<program>.ini"
// of that scope) and the rest is the group path inside that file.
#include <QString>
#include <functional>

namespace lintor {

enum class Hive {
    None,  // not a hive name
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
    PerformanceData,
    CurrentConfig,
    DynData,
};

inline constexpr const char* kRegistryError = "Error";
inline constexpr const char* kIncorrectFormatPrompt = "Incorrect Format:";
// A value needs its text and an ending NUL in a buffer of this many characters.
inline constexpr int kRegValueBufferSize = 255;

// The hive of an exact (case-sensitive) hive name; Hive::None otherwise.
Hive HiveFromName(const QString& name);

// Splits "HIVE\sub\key" into the hive and "sub\key" (or "" without a "\").
// A path that does not begin with "HKEY_" or ends with "\" is shown with
// "Incorrect Format:" and left as it is; false then.
bool SplitRegPath(QString& path, Hive& hive);

// Shows the box of a rejected path; the program's message box by default.
extern std::function<void(const QString& prompt)> showIncorrectRegPath;

// The text value `valueName` of the key: "" for a path without a known
// hive, "Error" when the key or the value is missing or the value does not
// fit the buffer, else the value without its leading blanks.
QString ReadRegString(const QString& path, const QString& valueName);

// The analysis program's install folder: "InstallPath" of the newest
// "HKEY_LOCAL_MACHINE\SOFTWARE\Kelmor\Dravik software\2.<n>.0", n from 255
// down to 10; "Error" when none has it.
QString FindAnalyserPath();

inline constexpr const char* kAnalyserNotFound = kRegistryError;
inline constexpr int kAnalyserNewestMinor = 255;
inline constexpr int kAnalyserOldestMinor = 10;

}  // namespace lintor
