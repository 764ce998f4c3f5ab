#pragma once
// A print made without a printer is kept as a PDF file of its own in the
// program folder, named by the date and time as reports are:
// "20240131__09-05-07__print.pdf", then "20240131__09-05-07__print_2.pdf"
// and on for more prints in that second. It gets its name only once it is
// complete, and a print never replaces a file.
#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/replace_file.h"

namespace lintor::print {

inline constexpr const char* kPrintPdfBaseName = "print.pdf";

std::string PrintPdfName(const platform::LocalTime& now);

// True when the file ends as a whole PDF document does: the print engine
// does not report a write that failed half way.
bool PdfLooksComplete(const std::string& path);

struct SavedPrint {
    std::string path;  // where the print went, on success
    std::error_code error;
};

// Gives the finished PDF the first free name of PrintPdfName(now) and its
// numbered forms in `folder`. A PDF that is not complete gets none
// (std::errc::io_error) and stays unnamed.
SavedPrint SavePrint(platform::NewFile& pdf, const std::string& folder, const platform::LocalTime& now);

}  // namespace lintor::print
