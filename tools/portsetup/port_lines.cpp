/*
 * Finds the defaults file and turns its bytes into the port text to show or into the bytes of a
 * new file. Both go through SplitLines, which strips the line ends; RewritePortLines puts uniform
 * ones back. Nothing here writes to disk: the caller gets the new bytes or the reason for a
 * refusal.
 */
#include "tools/portsetup/port_lines.h"

#include <algorithm>
#include <system_error>

#include "common/text_input.h"

namespace portsetup {

namespace {
// An entry of `folder` named `name` whatever the letter case; the exact
// spelling wins.
std::optional<std::filesystem::path> FindEntryNoCase(const std::filesystem::path& folder, std::string_view name,
                                                     bool wantFolder) {
    std::error_code error;
    auto fits = [&](const std::filesystem::path& path) {
        return wantFolder ? std::filesystem::is_directory(path, error) : !std::filesystem::is_directory(path, error);
    };
    const auto exact = folder / name;
    if (std::filesystem::exists(exact, error) && fits(exact)) return exact;
    // The increment sets or clears the error before the loop tests it again, so a failed look at
    // one entry does not end the search.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        // The equal length turns a prefix test into a whole-name test; Default.Dat.bak would
        // otherwise match Default.Dat.
        if (entry.size() == name.size() && lintor::StartsWithNoCase(entry, name) && fits(it->path())) return it->path();
    }
    return std::nullopt;
}
}  // namespace

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
        // A carriage return at the very end of the file, with no line feed after it, stays part of
        // the line.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
    }
    return lines;
}

bool IsPortLine(std::string_view line) {
    return line.starts_with(kPortLinePrefix);
}

std::string ShownPortLine(std::string_view bytes) {
    std::string shown;
    for (const auto& line : SplitLines(bytes)) {
        // Each port line overwrites the one before: com1: followed by com3: shows com3.
        if (IsPortLine(line)) shown = line.substr(0, line.find(kPortLineEnd));
    }
    return shown;
}

Rewrite RewritePortLines(std::string_view bytes, int port) {
    std::vector<std::string> lines = SplitLines(bytes);
    // The min keeps the start inside the vector when the file is short. Empty lines past the limit
    // do not count as text.
    const bool textBeyondLastLine = std::any_of(lines.begin() + std::min<std::size_t>(lines.size(), kDefaultsLineCount),
                                                lines.end(), [](const std::string& line) { return !line.empty(); });
    std::string damage;
    // Tested before the line count, so a damaged file that is also too long comes back as Damaged.
    if (!lintor::ParseDefaults(bytes, &damage)) return {RewriteOutcome::Damaged, {}, damage};
    if (textBeyondLastLine) return {RewriteOutcome::TooManyLines, {}, {}};
    bool anyPortLine = false;
    for (auto& line : lines) {
        if (!IsPortLine(line)) continue;
        // Whatever followed the colon goes too: com1:x with port 4 becomes com4:.
        line = kPortLinePrefix + std::to_string(port) + kPortLineEnd;
        anyPortLine = true;
    }
    if (!anyPortLine) return {RewriteOutcome::NoPortLine, {}, {}};
    // Pads or cuts to the fixed count: a file of 2 lines gains 17 empty ones, and lines cut from a
    // longer file are known to be empty by now.
    lines.resize(kDefaultsLineCount);
    Rewrite rewrite{RewriteOutcome::Rewritten, {}, {}};
    for (const auto& line : lines) rewrite.bytes += line + kLineEnd;
    return rewrite;
}

std::optional<DefaultsLocation> FindDefaultsFile(const std::filesystem::path& programFolder) {
    const auto folder = FindEntryNoCase(programFolder, kDatFolderName, true);
    if (!folder) return std::nullopt;
    const auto file = FindEntryNoCase(*folder, kDefaultsFileName, false);
    return DefaultsLocation{*folder, file.value_or(*folder / kDefaultsFileName)};
}

}  // namespace portsetup
