#include "devlink/core/record_delivery.h"

#include <cstring>

namespace devlink {
namespace {

// Copies a text no further than its field and always ends it with a NUL: a
// text that fills its field gets the NUL in the byte after it.
template <std::size_t N>
void CopyText(char* out, const char (&field)[N]) {
    const std::size_t length = ::strnlen(field, N);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

}  // namespace

void DeliverRecord(const ResultRecord& record, const RecordBuffers& out) {
    const std::array<std::int32_t, kRecordNumbers> numbers{record.PassA, record.ErrorCodeA, record.PassB,
                                                           record.ErrorCodeB, record.PassC, record.ErrorCodeC,
                                                           record.PassD, record.ErrorCodeD};
    for (std::size_t i = 0; i < kRecordNumbers; ++i) *out.numbers[i] = numbers[i];
    for (std::size_t i = 0; i < RESULT_TEXT_COUNT; ++i) CopyText(out.texts[i], record.Strings[i]);
    CopyText(out.path, record.StringPath);
    *out.available = 1;
}

}  // namespace devlink
