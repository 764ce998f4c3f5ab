/*
 * Both kinds of text print go through FileLines, which reads a file's bytes, converts them from
 * code page 1252 to UTF-8 and splits them into lines. A live print first writes its report file,
 * then swaps the first line read back for the heading. On failure the lines stay empty and the
 * message says why.
 */
#include "lintor/print/print_text_lines.h"

#include "common/cp1252.h"
#include "common/text_input.h"

namespace lintor::print {

namespace {

constexpr const char* kFailureTitle = "Print";

TextPrint FileLines(const std::string& path) {
    std::string why;
    auto bytes = ReadFileBytes(path, &why);
    if (!bytes) return {{}, report::Message{kFailureTitle, "Nothing was printed: " + CannotReadText(path, why)}};
    return {SplitLines(Cp1252ToUtf8(*bytes)), std::nullopt};
}

}  // namespace

TextPrint ReviewedLines(const std::string& reviewFile) { return FileLines(reviewFile); }

TextPrint LiveReportLines(const std::string& printFile, const report::ReportPages& pages,
                          const platform::LocalTime& now, const std::string& heading) {
    if (auto failed = report::WriteReport(printFile, pages, now)) {
        failed->text = "Nothing was printed.\r\n" + failed->text;
        return {{}, failed};
    }
    TextPrint print = FileLines(printFile);
    if (print.failure) return print;
    // An empty file has no first line to erase; the heading is then the one line printed.
    if (!print.lines.empty()) print.lines.erase(print.lines.begin());
    print.lines.insert(print.lines.begin(), heading);
    return print;
}

}  // namespace lintor::print
