/*
 * Builds report names from a time stamp and the B1 digits, and finds a path in the results folder
 * that is not yet taken.
 */
#include "lintor/runs/report_name.h"

#include <cstdio>
#include <filesystem>

#include "lintor/pages/report.h"

namespace lintor {

std::string ReportStamp(const platform::LocalTime& now) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d__%02d-%02d-%02d__", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    return stamp;
}

std::string ReportFileName(const platform::LocalTime& now, const std::string& b1Entry) {
    std::string digits;
    for (char c : b1Entry)
        if (c >= '0' && c <= '9') digits += c;
    // Cuts from the front: "0123 456789" has ten digits, so four go and "456789" remains.
    if (digits.size() > kReportNumberDigits) digits.erase(0, digits.size() - kReportNumberDigits);
    return ReportStamp(now) + digits + report::kReportExtension;
}

std::string NumberedName(const std::string& name, int n) {
    if (n <= 1) return name;
    const std::filesystem::path path(name);
    return path.stem().string() + "_" + std::to_string(n) + path.extension().string();
}

std::string CaptionNamingReport(const std::string& caption, const std::string& reportPath) {
    if (reportPath.empty()) return caption;
    return std::filesystem::path(reportPath).filename().string() + " - " + caption;
}

std::string FreeReportPath(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path dir(folder);
    fs::path candidate = dir / name;
    std::error_code ec;
    // Each try numbers the original name, giving a_2, a_3 and not a_2_3. symlink_status looks at a
    // link itself, so a link whose target is gone still counts as taken.
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) candidate = dir / NumberedName(name, n);
    return candidate.string();
}

}  // namespace lintor
