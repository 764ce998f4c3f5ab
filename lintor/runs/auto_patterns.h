#pragma once
// Automatic test patterns: stored sets of the services page's tick boxes and
// the bit error page's choices. The index "dat/autotest.dat" lists them, five
// CR LF lines each (title, created, marker, file name, 80 dashes); each
// pattern has its own file "AutoXXXX.dat" in the same folder, read field by
// field with comma-separated input.
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lintor/pages/report_model.h"

namespace lintor::patterns {

inline constexpr const char* kIndexFileName = "autotest.dat";
inline constexpr const char* kPatternFolder = "dat";
inline constexpr const char* kPatternFilePrefix = "Auto";
inline constexpr const char* kPatternFileExtension = ".dat";
inline constexpr int kPatternNumberDigits = 4;
inline constexpr int kIndexLinesPerPattern = 5;
inline constexpr int kSeparatorLength = 80;
inline constexpr const char* kNewPatternTitle = "{New Test}";
// Marker characters of the ID line.
inline constexpr char kProtectedMarker = '*';
inline constexpr char kWoidMarker = '#';

struct PatternEntry {
    std::string testName;
    std::string dateTime;
    std::string id;
    std::string fileName;
    bool operator==(const PatternEntry&) const = default;
};

// A pattern with any ID cannot be renamed or deleted in the dialog.
inline bool Protected(const PatternEntry& e) { return e.id.find(kProtectedMarker) != std::string::npos; }
inline bool AsksWoid(const PatternEntry& e) { return e.id.find(kWoidMarker) != std::string::npos; }

struct IndexRead {
    std::vector<PatternEntry> entries;
    // False when an index exists but could not be read: it must then never
    // be replaced by what the dialog shows.
    bool replaceable = true;
    bool existed = false;
    std::string why;  // the reason it could not be read
};

// The patterns of an index's bytes; an index that ends inside a pattern
// keeps the whole patterns before it.
std::vector<PatternEntry> ParseIndex(std::string_view bytes);
// A missing index is an empty list; an index that ends inside a pattern
// keeps the whole patterns before it.
IndexRead ReadIndex(const std::string& path);
std::string ComposeIndex(const std::vector<PatternEntry>& entries);
// The whole index replaces the old one, or the old one stays as it was.
std::error_code WriteIndex(const std::string& path, const std::vector<PatternEntry>& entries);

// The smallest number from 1 that no listed "AutoXXXX..." name (any letter
// case, hexadecimal digits) uses, and its file name.
int NextPatternNumber(const std::vector<PatternEntry>& entries);
std::string PatternFileName(int number);

// A name that could leave the pattern folder (a folder separator or "..")
// or that is empty is never opened.
bool SafePatternFileName(std::string_view name);

// The pattern file of the pages' current choices.
std::string ComposePatternFile(const report::ReportPages& pages);

struct ApplyOutcome {
    bool whole = false;  // every value of the file was taken
    std::string stoppedAt;  // what could not be taken, when not whole
};

// Takes the file's values into the pages in file order and stops at the
// first that is missing or that the page cannot take; the values before it
// stay applied.
ApplyOutcome ApplyPatternFile(std::string_view bytes, report::ReportPages& pages);

}  // namespace lintor::patterns
