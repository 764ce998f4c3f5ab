#pragma once
// The port line of the defaults file as portsetup sees it: a line whose
// first three characters are "com" in lower case. The file is 19 lines;
// portsetup writes every port line as "com" + number + ":" and keeps the
// other lines byte for byte. A file that Lintor and the Firmware program
// would refuse is left as it is: a rewrite would hide the damage.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/defaults.h"

namespace portsetup {

inline constexpr char kDatFolderName[] = "dat";
inline constexpr char kDefaultsFileName[] = "Default.Dat";
inline constexpr char kPortLinePrefix[] = "com";
inline constexpr char kPortLineEnd = ':';
inline constexpr int kDefaultsLineCount = lintor::kDefaultsLineCount;
inline constexpr char kLineEnd[] = "\r\n";

// The lines of a file: cut at each line feed, a carriage return before it
// dropped. A file ending in a line feed has no empty line after it.
std::vector<std::string> SplitLines(std::string_view bytes);

bool IsPortLine(std::string_view line);

// What portsetup shows as the current port: the last port line up to its
// ":" (the whole line when it has none); "" when there is no port line.
std::string ShownPortLine(std::string_view bytes);

enum class RewriteOutcome {
    Rewritten,
    NoPortLine,    // nothing would change
    TooManyLines,  // text beyond line 19 would be lost
    Damaged,       // not a defaults file the programs would read
};

struct Rewrite {
    RewriteOutcome outcome = RewriteOutcome::NoPortLine;
    std::string bytes;   // the new file when Rewritten
    std::string damage;  // what the readers say of the file when Damaged
};

// The file with every port line set to `port`, as exactly 19 lines ended by
// CR LF (lines the file lacks are empty), when the file reads as a defaults
// file.
Rewrite RewritePortLines(std::string_view bytes, int port);

// The folder "dat" below `programFolder` and the defaults file in it, each
// found whatever its letter case; nullopt when there is no such folder. The
// file path is the usual spelling when no file matches.
struct DefaultsLocation {
    std::filesystem::path folder;
    std::filesystem::path file;
};
std::optional<DefaultsLocation> FindDefaultsFile(const std::filesystem::path& programFolder);

}  // namespace portsetup
