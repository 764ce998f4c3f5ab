/*
 * Writes the advice shown when no port can be opened, with shell commands to copy. NoPortHint has
 * one form built on the environment variable's name, for when no folder is known, and one built on
 * the folder's own path, which goes through ShellWord in the commands.
 */
#include "tools/portsetup/no_port_hint.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/port_map.h"
#include "tools/portsetup/lintor_port_setup.h"

namespace portsetup {

namespace {
constexpr std::string_view kPlainCharacters = "/._-+,:@~%";
constexpr char kQuote = '\'';
// A single-quoted shell word cannot hold a quote, so this ends the quoted part, adds an escaped
// quote and opens a new part: it's becomes 'it'\''s'.
constexpr std::string_view kQuoteInsideQuotes = "'\\''";

std::string ComName(int port) {
    return platform::kComPrefix + std::to_string(port);
}
std::string PortRange() {
    return ComName(kFirstComPort) + " to " + ComName(kLastComPort);
}
}  // namespace

std::string ShellWord(const std::string& path) {
    // An empty path is not plain and comes out as '', which still counts as a word. The cast is
    // needed because isalnum is undefined for most negative values, and a byte above 127 can be
    // negative as a char.
    const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || kPlainCharacters.find(c) != std::string_view::npos;
    });
    if (plain) return path;
    std::string word(1, kQuote);
    for (char c : path) {
        if (c == kQuote)
            word += kQuoteInsideQuotes;
        else
            word += c;
    }
    return word + kQuote;
}

std::string NoPortHint(const std::filesystem::path& mapFolder, bool folderExists) {
    std::string hint = "No serial port can be opened now.\n";
    if (mapFolder.empty()) {
        // Asks for a new start, not a refresh, because a running process does not see a variable
        // set later in a shell.
        return hint + "There is no port map folder either: set " + platform::kPortMapVariable +
               " to an absolute folder, link a serial device there as " + PortRange() +
               ", for example\n    ln -s " + kExampleDevice + " \"$" + platform::kPortMapVariable + "/" +
               ComName(kExamplePort) + "\"\nand start portsetup again.";
    }
    const std::string folder = ShellWord(mapFolder.string());
    hint += "A serial device becomes a COM port through a link in the port map folder\n    " + mapFolder.string() +
            "\nnamed " + PortRange() + ", for example:\n";
    if (!folderExists) hint += "    mkdir -p " + folder + "\n";
    // Folder and name are joined before quoting, so a blank in the folder still leaves one word,
    // as in '/my ports/COM3'.
    hint += "    ln -s " + std::string(kExampleDevice) + " " + ShellWord((mapFolder / ComName(kExamplePort)).string()) +
            "\nThen press \"Refresh Com List\".";
    return hint;
}

}  // namespace portsetup
