#pragma once
// The results folder below the program folder, where the saved reports go.
// The start makes it; a save makes it again when it has gone since (the
// user removed or moved it), and says why when it cannot.
#include <optional>
#include <string>

#include "lintor/pages/report.h"

namespace lintor {

inline constexpr const char* kResultsFolder = "Corvane_Lintor_Tests";

std::string ResultsFolderPath(const std::string& programDir);

// Makes the results folder when it is not there: nullopt when it is there
// now, else the message that names it and the system's reason.
std::optional<report::Message> MakeResultsFolder(const std::string& programDir);

}  // namespace lintor
