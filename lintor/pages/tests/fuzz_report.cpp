#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lintor/pages/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lintor::report::ReportPages pages;
    lintor::report::ReadReportBytes("fuzz.LNT", std::string_view(reinterpret_cast<const char*>(data), size), pages);
    return 0;
}
