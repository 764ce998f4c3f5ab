#include "lintor/print/print_pdf_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "lintor/runs/report_name.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace lintor::print {

namespace {

// A PDF document ends with this marker and at most a line end or two.
constexpr std::string_view kEndOfPdf = "%%EOF";
constexpr off_t kTailBytes = 32;
// Far more prints than one second can hold: past them something else is wrong.
constexpr int kNameAttempts = 1000;

}  // namespace

std::string PrintPdfName(const platform::LocalTime& now) { return ReportStamp(now) + kPrintPdfBaseName; }

bool PdfLooksComplete(const std::string& path) {
    const platform::UniqueFd fd(platform::OpenRegularFile(path));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) return false;
    const off_t from = std::max<off_t>(0, st.st_size - kTailBytes);
    std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
    const ssize_t n = ::pread(fd.Get(), tail.data(), tail.size(), from);
    return n == static_cast<ssize_t>(tail.size()) && tail.find(kEndOfPdf) != std::string::npos;
}

SavedPrint SavePrint(platform::NewFile& pdf, const std::string& folder, const platform::LocalTime& now) {
    if (!PdfLooksComplete(pdf.TempPath())) return {{}, std::make_error_code(std::errc::io_error)};
    const std::string name = PrintPdfName(now);
    std::error_code error;
    for (int n = 1; n <= kNameAttempts; ++n) {
        const std::string path = folder + "/" + NumberedName(name, n);
        error = pdf.Publish(path);
        if (!error) return {path, {}};
        if (error != std::errc::file_exists) break;
    }
    return {{}, error};
}

}  // namespace lintor::print
