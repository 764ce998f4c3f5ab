#pragma once
// What the launcher opens: the words of its command line joined by single
// blanks, or else the first line of the settings file "CorvaneRun.ini" of
// the current folder. The file is only read, never written.
#include <QString>
#include <QStringList>
#include <optional>

#include "common/program_start.h"

namespace launcher {

inline constexpr char kSettingsFileName[] = "CorvaneRun.ini";
// The longest target the launcher takes.
inline constexpr int kMaxTargetLength = 255;
// The longest first line read from the settings file.
inline constexpr int kMaxSettingsLineLength = 254;

// Exit statuses (the first two are -1 and -2 as a process sees them).
inline constexpr int kExitOpened = 0;
inline constexpr int kExitNoSettingsFile = 255;
inline constexpr int kExitNoSettingsLine = 254;
inline constexpr int kExitTargetTooLong = 253;

struct Target {
    QString text;
    int failure = kExitOpened;  // the exit status when no target was found
};

// The target of a command line (without the program's own name).
Target TargetOfArguments(const QStringList& arguments);
// The target of the settings file in the current folder.
Target TargetOfSettingsFile();

// The target as the opener is given it: a relative name that begins with
// '-' is given as "./" + the name, so it cannot read as an option.
using lintor::OpenerArgument;

// Opens the target as a double click would: an executable file is started
// on its own, anything else goes to the desktop's opener (xdg-open). Never
// through a shell; the outcome is not examined.
void OpenTarget(const QString& target);

}  // namespace launcher
