#pragma once
// The command line of the suite's Qt programs: --help and --version answer
// and end the program; an option it does not know, or an argument it does
// not take, prints the usage on stderr and ends it with kExitUsage. All of it
// happens before the program creates its application object, so nothing is
// shown, started or written first.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace program_command_line {

inline constexpr int kExitUsage = 2;

struct Syntax {
    QString program;      // the program's name, as it ships
    QString description;  // one or two lines under the usage line
    // The arguments it takes besides options; an empty name: none.
    QString argumentsName;
    QString argumentsHelp;
    QString argumentsSyntax;  // as the usage line shows them, e.g. "[target...]"
    // Which of those arguments it takes (none given: all of them).
    std::function<bool(const QString&)> takes;
};

struct Parsed {
    std::optional<int> exitNow;  // set: end the program with this status
    QStringList arguments;       // the arguments besides options
};

// Parses argv; prints the help, the version or the usage error itself.
Parsed Parse(const Syntax& syntax, int argc, const char* const* argv);

// The suite's version, as --version prints it.
QString SuiteVersion();

}  // namespace program_command_line
