/*
 * Loads the program's lookup tables and answers questions about causes and help pages. readcauses
 * reads the files one after another, hands the bytes to the matching parser and gives up at the
 * first file that cannot be read or is refused, so a caller gets a full set or nothing. ErrorText
 * looks up cause texts in such a set. FindHelpLink searches an index page for a row's link, and
 * ResolveHelpLink turns a link of that kind into a path below the web pages folder plus a
 * fragment.
 */
#include "lintor/session/reference_tables.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/cp1252.h"
#include "common/text_input.h"
#include "lintor/pages/report.h"

namespace lintor {

namespace {

namespace fs = std::filesystem;

constexpr char kCommentMark = '\'';
constexpr std::string_view kRefKey = ">Ref #";
constexpr std::string_view kLinkStart = "<a href=";
constexpr std::string_view kLinkTextStart = "\">";
constexpr std::string_view kLinkEnd = "</a>";
constexpr std::string_view kRowEnd = "</tr>";
constexpr const char* kUnknownMessage = "** Unknown Message **";

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

bool Contains(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

// The digits after ">Ref #" (none reads 0); -1 when the number is larger than any table.
int RefNumber(std::string_view line) {
    // The line must hold kRefKey, as ParseCauseTexts checks before the call: the result of find is
    // used without a test for npos.
    std::size_t pos = line.find(kRefKey) + kRefKey.size();
    long long n = 0;
    for (; pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])); ++pos) {
        n = n * 10 + (line[pos] - '0');
        // Tested after each digit, so n never exceeds 3009 and a long run of digits cannot
        // overflow: "300" is accepted, "301" gives -1.
        if (n >= kCauseTextCapacity) return -1;
    }
    return static_cast<int>(n);
}

// Every line of a table file is text of at most kMaxTableLineLength
// characters; else the error names the first that is not.
bool AllLinesAreText(std::string_view bytes, std::string* error) {
    TextCursor cursor(bytes);
    for (std::size_t number = 1; auto line = cursor.ReadLine(); ++number) {
        if (line->size() <= kMaxTableLineLength && IsText(*line)) continue;
        SetError(error, "line " + std::to_string(number) + " is no text (a control character, or more than " +
                            std::to_string(kMaxTableLineLength) + " characters)");
        return false;
    }
    return true;
}

bool HoldsText(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
}

// A table of names or tips, one a line, from `first` on; false when the
// file holds none or a line is no text.
bool ParseLineTable(std::string_view bytes, std::string* lines, int first, int capacity, const char* what,
                    int* count, std::string* error) {
    if (!AllLinesAreText(bytes, error)) return false;
    if (!HoldsText(bytes)) {
        SetError(error, std::string("the file holds no ") + what);
        return false;
    }
    TextCursor cursor(bytes);
    int index = first;
    while (auto line = cursor.ReadLine()) {
        // The nth line read goes to index first + n - 1. Frame tips start at 1, so entry 0 stays
        // empty and 100 lines fit; bearer names start at 0 and 101 fit.
        if (index >= capacity) break;
        lines[index++] = Cp1252ToUtf8(*line);
    }
    if (count != nullptr) *count = index - first;
    return true;
}

}  // namespace

bool ParseSupplementaryBearer(std::string_view bytes, ReferenceTables& tables, std::string* error) {
    // Rows the file does not reach keep UDI. The fill comes before the checks, so even a refused
    // file has overwritten the table.
    tables.SupplementaryBearer.fill(kBearerUdi);
    if (!AllLinesAreText(bytes, error)) return false;
    TextCursor cursor(bytes);
    int count = 0;
    while (auto first = cursor.ReadField()) {
        // Skips this one field only; the next one read is again taken as the start of a pair.
        if (first->empty() || first->front() == kCommentMark) continue;
        auto word = cursor.ReadField();
        // A name at the very end of the file has no second field; the empty word used instead
        // fails both comparisons and refuses the file.
        std::string bearer = ToUpperAscii(TrimBlanks(word.value_or("")));
        int value;
        if (bearer == "UDI") {
            value = kBearerUdi;
        } else if (bearer == "SPEECH") {
            value = kBearerSpeech;
        } else {
            SetError(error, "error " + std::to_string(kBadBearerWordError) + ": \"" + Cp1252ToUtf8(bearer) +
                                "\" is neither UDI nor SPEECH");
            return false;
        }
        // Rows past the capacity are dropped, but their bearer words are still checked, so a bad
        // one there refuses the file too.
        if (count < kSupplementaryBearerCapacity) tables.SupplementaryBearer[count] = value;
        ++count;
    }
    if (count == 0) {
        SetError(error, "the file holds no supplementary service's bearer");
        return false;
    }
    return true;
}

bool ParseBearerNames(std::string_view bytes, ReferenceTables& tables, std::string* error) {
    int count = 0;
    if (!ParseLineTable(bytes, tables.BearerNames.data(), 0, kBearerNameCapacity, "bearer names", &count, error))
        return false;
    tables.BearerNameCount = count;
    return true;
}

bool ParseFrameTips(std::string_view bytes, ReferenceTables& tables, std::string* error) {
    return ParseLineTable(bytes, tables.FrameTips.data(), 1, kFrameTipCapacity, "tool tips", nullptr, error);
}

// A scan with two states: find a line with a reference number, then take the text of the first
// link on a later line. A line with ">Ref #16" followed by a line whose link text is "Busy" puts
// "Busy" at index 16. A number that occurs again replaces the earlier text.
void ParseCauseTexts(std::string_view bytes, ReferenceTables& tables) {
    TextCursor cursor(bytes);
    bool searching = false;
    int cause = 0;
    while (auto line = cursor.ReadLine()) {
        if (!searching) {
            if (Contains(*line, kRefKey)) {
                searching = true;
                cause = RefNumber(*line);
            }
            continue;
        }
        std::size_t link = line->find(kLinkStart);
        if (link != std::string::npos) {
            std::size_t start = line->find(kLinkTextStart, link + kLinkStart.size());
            // searching stays true here, so a link whose opening tag does not end on this line is
            // passed over and the following lines are tried.
            if (start == std::string::npos) continue;
            start += kLinkTextStart.size();
            std::size_t end = line->find(kLinkEnd, start);
            if (end == std::string::npos) end = line->size();
            // RefNumber gave -1 for a number beyond the table; its link is used up without being
            // stored.
            if (cause >= 0) tables.CauseTexts[cause] = Cp1252ToUtf8(line->substr(start, end - start));
            searching = false;
        } else if (TrimBlanks(*line) == kRowEnd) {
            searching = false;
        }
    }
}

std::optional<ReferenceTables> readcauses(const std::string& programDir, std::string* error) {
    ReferenceTables tables;
    auto read = [&](const char* name) -> std::optional<std::string> {
        std::string path = (fs::path(programDir) / name).string();
        std::string why;
        auto bytes = ReadFileBytes(path, &why);
        if (!bytes) SetError(error, CannotReadText(path, why));
        return bytes;
    };
    using Parser = bool (*)(std::string_view, ReferenceTables&, std::string*);
    const std::pair<const char*, Parser> tableFiles[] = {
        {kSupBearerFile, ParseSupplementaryBearer},
        {kBearerNamesFile, ParseBearerNames},
        {kFrameTipsFile, ParseFrameTips},
    };
    for (const auto& [name, parse] : tableFiles) {
        auto bytes = read(name);
        if (!bytes) return std::nullopt;
        std::string why;
        if (!parse(*bytes, tables, &why)) {
            SetError(error, (fs::path(programDir) / name).string() + ": " + why);
            return std::nullopt;
        }
    }
    // Only a failed read can refuse this file: ParseCauseTexts reports nothing, and causes without
    // a link stay empty.
    auto causes = read(kCauseIndexFile);
    if (!causes) return std::nullopt;
    ParseCauseTexts(*causes, tables);
    return tables;
}

std::string ErrorText(long long cause, const CauseTextTable& texts) {
    // The range test comes first and guards the index, so 999 or -1 never reaches the array. A
    // text of blanks counts as unknown.
    const bool known = cause >= 0 && cause < kCauseTextCapacity && !TrimBlanks(texts[cause]).empty();
    return "Error" + SignedText(cause) + " : " + (known ? texts[cause] : kUnknownMessage) + report::kHelpSuffix;
}

std::optional<std::string> FindHelpLink(std::string_view indexBytes, int reference) {
    // The closing "<" keeps reference 1 from matching the row of 16.
    const std::string key = std::string(kRefKey) + std::to_string(reference) + "<";
    TextCursor cursor(indexBytes);
    bool found = false;
    while (auto line = cursor.ReadLine()) {
        if (!found) {
            found = Contains(*line, key);
            continue;
        }
        std::size_t link = line->find(kLinkStart);
        if (link != std::string::npos) {
            std::size_t open = line->find('"', link + kLinkStart.size());
            if (open == std::string::npos) return std::nullopt;
            std::size_t close = line->find('"', open + 1);
            if (close == std::string::npos) return std::nullopt;
            return Cp1252ToUtf8(line->substr(open + 1, close - open - 1));
        }
        if (TrimBlanks(*line) == kRowEnd) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<HelpTarget> ResolveHelpLink(const std::string& webPagesDir, std::string_view link) {
    std::string rel(link);
    // Done first so that a leading backslash is caught by the test for "/" below, and a parent
    // step written with a backslash is seen as one by the path functions.
    for (char& c : rel)
        if (c == '\\') c = '/';
    HelpTarget target;
    // The fragment is cut before the query: "a.htm?x#y" gives fragment "y" and path "a.htm", and a
    // "?" behind the "#" stays in the fragment.
    if (std::size_t hash = rel.find('#'); hash != std::string::npos) {
        target.fragment = rel.substr(hash + 1);
        rel.erase(hash);
    }
    if (std::size_t query = rel.find('?'); query != std::string::npos) rel.erase(query);
    // A link that is only a fragment, such as "#top", is empty by now and refused. The colon rules
    // out schemes and drive letters.
    if (rel.empty() || rel.front() == '/' || rel.find(':') != std::string::npos) return std::nullopt;
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(webPagesDir), ec);
    if (ec) return std::nullopt;
    // A trailing slash can leave an empty last component in base, which would match no component
    // of full in the comparison below.
    if (!base.has_filename()) base = base.parent_path();
    fs::path full = fs::weakly_canonical(base / rel, ec);
    if (ec) return std::nullopt;
    // Compares component by component, with ".." already resolved, so "/p/webpages2/a.htm" does
    // not pass as lying in "/p/webpages". The folder itself is refused as well, since nothing of
    // full is left over.
    auto [baseEnd, fullIt] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (baseEnd != base.end() || fullIt == full.end()) return std::nullopt;
    target.path = full.string();
    return target;
}

}  // namespace lintor
