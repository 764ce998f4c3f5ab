#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lintor/session/reference_tables.h"

// Every reader of the reference files and help index pages over the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    lintor::ReferenceTables tables;
    std::string error;
    lintor::ParseSupplementaryBearer(bytes, tables, &error);
    lintor::ParseBearerNames(bytes, tables, &error);
    lintor::ParseFrameTips(bytes, tables, &error);
    lintor::ParseCauseTexts(bytes, tables);
    for (int n : {0, 16, 300, 999}) lintor::FindHelpLink(bytes, n);
    return 0;
}
