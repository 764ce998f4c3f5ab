#pragma once
// Names of saved reports: the date, the time and the end of the B1 number,
// as "20070302__14-05-09__567890.LNT", in the results folder.
#include <string>

#include "platform/clock.h"

namespace lintor {

inline constexpr std::size_t kReportNumberDigits = 6;

// "20070302__14-05-09__": the date and time that begin a report's name.
std::string ReportStamp(const platform::LocalTime& now);

// The name for a report saved at `now` for the B1 entry `b1Entry`: its
// last six digits (all of them when fewer; blanks are not digits).
std::string ReportFileName(const platform::LocalTime& now, const std::string& b1Entry);

// `name` for n = 1, else "_n" added before its extension ("a.LNT", 2 gives
// "a_2.LNT"): how a name already taken is told apart.
std::string NumberedName(const std::string& name, int n);

// The window's caption while the pages show the report at `reportPath`: its
// file name first, as desktops name the file a window shows
// ("20070302__14-05-09__567890.LNT - Lintor (V2.04-0),  Corvane."); the
// caption alone without a report.
std::string CaptionNamingReport(const std::string& caption, const std::string& reportPath);

// `folder`/`name`, or when that file exists the first free of
// name_2.LNT, name_3.LNT, ...: a save never replaces a report.
std::string FreeReportPath(const std::string& folder, const std::string& name);

}  // namespace lintor
