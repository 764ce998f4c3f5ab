#pragma once
// The start of the main program: the data files it reads from its program
// folder before any window opens. A file that cannot be read or is refused
// stops the start with a message that names it (the message table excepted).
#include <QDir>
#include <optional>

#include "common/defaults.h"
#include "common/message_table.h"
#include "lintor/session/reference_tables.h"

namespace lintor {

inline constexpr int kExitStartFailed = 1;
inline constexpr const char* kDefaultsFile = "dat/Default.dat";
inline constexpr const char* kMessageTableFile = "dat/msgbox.dat";

struct StartupFiles {
    Defaults defaults;
    MessageTable messages;
    ReferenceTables tables;
};

// Reads the files below `programDir`; when one fails, shows "Lintor cannot
// start:" and the reason in the program's message box and returns nothing.
// The message table is the exception: a table that cannot be read gives the
// built-in texts with one line on stderr, and entries that take their
// built-in text are traced once each.
std::optional<StartupFiles> LoadStartupFiles(const QDir& programDir);

}  // namespace lintor
