#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lintor/runs/auto_patterns.h"

// The pattern index and a pattern file over the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto entries = lintor::patterns::ParseIndex(bytes);
    lintor::patterns::NextPatternNumber(entries);
    for (const auto& e : entries) lintor::patterns::SafePatternFileName(e.fileName);
    lintor::report::ReportPages pages;
    lintor::patterns::ApplyPatternFile(bytes, pages);
    return 0;
}
