#pragma once
// The test report (.LNT): 86 label-comma-value lines in Windows-1252 with
// CR LF line ends, closed by "Validation," and a 16-bit checksum in hex.
// The reader takes the fields by position, so line order and field counts
// are the format.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lintor/pages/report_model.h"
#include "lintor_version.h"
#include "platform/clock.h"

namespace lintor::report {

// A report carries the version of the program that wrote it; the reader
// takes those of the same major version back to kOldestReadableVersion.
inline constexpr int kProgramMajorVersion = lintor_version::kMajor;
inline constexpr int kProgramMinorVersion = lintor_version::kMinor;
inline constexpr double kOldestReadableVersion = 2.02;
inline constexpr const char* kLiveFileType = "Lintor Test Report";
inline constexpr const char* kHandheldFileType = "Lintor Handheld Test Report";
inline constexpr const char* kHelpSuffix = " {Click for more Assistance}";
inline constexpr const char* kReportExtension = ".LNT";
inline constexpr int kReportLineCount = 86;

// The sum over every line (without its line end) and every 1-based column k
// of (byte Xor k), kept to 16 bits after each line.
std::uint16_t ReportChecksum(std::string_view bytes);

// The reader's check: lines starting "Validation" subtract their hex value,
// the others add as in ReportChecksum; 0 for an intact report.
std::uint16_t ReportCheckValue(std::string_view bytes);

struct ReportHeader {
    std::string fileName;  // the report's own name, without folders
    std::string fileType = kLiveFileType;
    platform::LocalTime time;
};

// The cell text of one result line, without its line end: "Pass, ",
// "Fail, " + the tag before its first "{", ... A tag holding a comma is
// written between double quotes so that it stays one field.
std::string ResultCellText(const ResultCell& cell);

// The layer 2 protocol caption ("P-MP", "P-P" or "") of a protocol tool tip.
std::string ProtocolOfTip(std::string_view tip);

// The supplementary report rows 0 (M.S.N.) and 13 (D.D.I.) share cell 0:
// only the row of the line's protocol carries it, the other reads "Not Selected".
inline constexpr int kMsnRow = 0;
inline constexpr int kDdiRow = 13;
bool SupplementaryRowCarriesCell(int row, std::string_view layer2Protocol);

// A text as one report field: a comma or a leading double quote would split
// it, so such text goes between double quotes (a double quote inside becomes
// an apostrophe); line ends become blanks.
std::string ReportField(std::string_view text);

// Lines 1 to 3: the report's own name, its file type and the program's version.
std::vector<std::string> HeaderLines(std::string_view fileName, std::string_view fileType);
// Line 85: "Page Run Flags, " and each flag as a padded 0 or 1.
std::string PageRunFlagsLine(const std::array<bool, kPageRunFlagCount>& flags);

// Lines 1 to 85 of the pages' report, without line ends.
std::vector<std::string> ReportLinesOf(const ReportPages& pages, const ReportHeader& header);
// The lines as the bytes of the file, each ended by CR LF, sealed by the
// "Validation," line: every report, live or converted, is sealed here.
std::string SealReport(const std::vector<std::string>& lines);
// The whole report, checksum line included, as the bytes of the file.
std::string ComposeReport(const ReportPages& pages, const ReportHeader& header);

struct Message {
    std::string title;
    std::string text;
};

// Seals the lines and writes them to `path`, replacing any file there as a
// whole. nullopt on success, else the message to show.
std::optional<Message> WriteReportLines(const std::string& path, const std::vector<std::string>& lines);

// Writes the report to `path`, replacing any file there as a whole (a
// failed write leaves the earlier file as it was; a read-only one is
// refused). nullopt on success, else the message to show.
std::optional<Message> WriteReport(const std::string& path, const ReportPages& pages,
                                   const platform::LocalTime& now, const std::string& fileType = kLiveFileType);

struct ReadOutcome {
    bool accepted = false;
    std::optional<Message> message;  // refused with a message to show
};

// Checks a report's extension, FileType, Version and checksum; only when all
// pass and every value up to the bit error choices restored are the pages
// changed. A report that stops early or holds a value a page cannot take is
// refused with a message and leaves `pages` as they were.
ReadOutcome ReadReportBytes(std::string_view path, std::string_view bytes, ReportPages& pages);
// A file that cannot be read (missing, not a regular file, larger than any
// report) is refused with a message.
ReadOutcome ReadReport(const std::string& path, ReportPages& pages);

}  // namespace lintor::report
