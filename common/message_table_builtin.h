#pragma once
// The texts the program carries for each entry of its message table, used
// in place of an entry of "dat/msgbox.dat" that is damaged or missing, so
// that no message box appears without its title and prompt.
#include <string_view>

#include "common/message_table.h"

namespace lintor {

struct BuiltInMessage {
    std::string_view title;
    std::string_view prompt;  // each line followed by CR LF, as the table keeps it
};

// Entry `entry` of the built-in table; empty texts for an entry it lacks.
BuiltInMessage BuiltInMessageText(int entry);

// The whole table of built-in texts, for a message table that cannot be read.
MessageTable BuiltInMessageTable();

}  // namespace lintor
