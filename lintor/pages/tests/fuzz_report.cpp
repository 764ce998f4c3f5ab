#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "lintor/pages/report.h"

namespace {

constexpr const char* kFuzzPath = "fuzz.LNT";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kValidationField = "Validation,";
constexpr std::size_t kChecksumTextSize = sizeof "FFFF";

bool EndsWithLineEnd(std::string_view bytes) {
    return !bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n');
}

// The input closed by one more "Validation," line that carries what the
// reader's check lacks, so that the check comes to 0. Without it a mutated
// report almost never passes the check, and the restore would go unfuzzed.
std::string WithPassingChecksum(std::string_view bytes) {
    std::string out(bytes);
    if (!out.empty() && !EndsWithLineEnd(out)) out += kLineEnd;
    out += kValidationField;  // a Validation line without digits subtracts 0
    char checksum[kChecksumTextSize];
    std::snprintf(checksum, sizeof checksum, "%X", static_cast<unsigned>(lintor::report::ReportCheckValue(out)));
    out += checksum;
    out += kLineEnd;
    return out;
}

void Read(std::string_view bytes) {
    lintor::report::ReportPages pages;
    lintor::report::ReadReportBytes(kFuzzPath, bytes, pages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Read(bytes);
    if (lintor::report::ReportCheckValue(bytes) == 0) return 0;
    const std::string passing = WithPassingChecksum(bytes);
    // A Validation line written as the writer writes it must satisfy the reader.
    if (lintor::report::ReportCheckValue(passing) != 0) __builtin_trap();
    Read(passing);
    return 0;
}
