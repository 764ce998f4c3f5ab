/*
 * Scans a command line for slash options, keeps those whose number equals the wanted port, and can
 * fetch that line from the running process. Text that does not parse is skipped without an error,
 * and the scan resumes at the next slash.
 */
#include "x75port/device/host_options.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

namespace x75 {

namespace {

// Reads a decimal integer as "%d" would: leading blanks, an optional sign, digits.
std::optional<std::int32_t> ReadInt(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    std::size_t start = pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::int32_t value = 0;
    const bool plus = start < text.size() && text[start] == '+';
    // from_chars accepts a minus but no plus, so a plus is stepped over by hand. It also reports a
    // number too large for 32 bits as an error, which then counts as no number.
    const auto [end, ec] = std::from_chars(text.data() + start + (plus ? 1 : 0), text.data() + text.size(), value);
    if (ec != std::errc{}) {
        pos = start;
        return std::nullopt;
    }
    pos = static_cast<std::size_t>(end - text.data());
    return value;
}

}  // namespace

// For port 3, "host /B3:9600 /b3:19200 /T4:7" gives baud 19200 and no trace mask, since the last
// option names port 4. Fields without a matching option stay empty, so callers can tell a missing
// option from a zero.
HostOptions ParseOptions(int port, std::string_view commandLine) {
    HostOptions options;
    // The first character is never taken as an option's slash.
    for (std::size_t slash = commandLine.find('/', 1); slash != std::string_view::npos;
         slash = commandLine.find('/', slash + 1)) {
        if (slash + 1 >= commandLine.size()) break;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(commandLine[slash + 1])));
        if (letter != 'B' && letter != 'C' && letter != 'T') continue;
        std::size_t pos = slash + 2;
        const auto optionPort = ReadInt(commandLine, pos);
        if (!optionPort || *optionPort != port) continue;
        const std::size_t colon = commandLine.find(':', pos);
        if (colon == std::string_view::npos) continue;
        std::size_t valuePos = colon + 1;
        const auto value = ReadInt(commandLine, valuePos);
        if (!value) continue;
        if (letter == 'B') options.baud = value;
        if (letter == 'C') options.divisor = value;
        if (letter == 'T') options.traceMask = value;
    }
    return options;
}

std::string ReadHostCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!raw.empty() && raw.back() == '\0') raw.pop_back();
    // The kernel separates the arguments with zero bytes; as blanks they end a number and the line
    // stays searchable.
    for (char& c : raw)
        if (c == '\0') c = ' ';
    return raw;
}

}  // namespace x75
