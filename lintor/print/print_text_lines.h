#pragma once
// The lines of a text print: a reviewed report as it stands, or the live
// results written as a report to "print.LNT" and read back without their
// first ("FileName, ") line, after a heading.
#include <optional>
#include <string>
#include <vector>

#include "lintor/pages/report.h"

namespace lintor::print {

inline constexpr const char* kPrintFileName = "print.LNT";

struct TextPrint {
    std::vector<std::string> lines;         // UTF-8, without line ends
    std::optional<report::Message> failure;  // nothing is printed then
};

TextPrint ReviewedLines(const std::string& reviewFile);
// A print file that cannot be written prints nothing: an older one is never
// printed as the live results.
TextPrint LiveReportLines(const std::string& printFile, const report::ReportPages& pages,
                          const platform::LocalTime& now, const std::string& heading);

}  // namespace lintor::print
