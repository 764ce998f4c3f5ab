#include "devlink/events/older_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace devlink {
namespace {

using fields::Byte;
using enum fields::Text;

constexpr std::size_t kLineInterface = 2;
constexpr std::size_t kLineState = 3;
constexpr std::array<std::size_t, 4> kCallBytes{30, 31, 58, 59};  // StringG .. StringJ

constexpr std::size_t kInfoKind = 2;
constexpr std::size_t kInfoByte3 = 3;
constexpr std::size_t kInfoByte4 = 4;
constexpr std::size_t kInfoTextMax = RESULT_TEXT_SIZE;  // the text may fill its field
constexpr std::uint8_t kKindCounted = 1;  // byte 3, then a length at 4 and the text from 5
constexpr std::uint8_t kKindPlain = 2;    // a text from byte 3 that ends at byte 19 at the latest
constexpr std::uint8_t kKindShort = 3;    // a length at 3 and the text from 4
constexpr std::size_t kPlainTextEnd = 19;
constexpr const char* kNoValue = "-1";

// Up to `max` bytes from `at` into a text field, stopping at a NUL; a text
// of the field's whole size has no NUL of its own.
void PutBytes(ResultRecord& record, int index, fields::Bytes body, std::size_t at, std::size_t max) {
    char* field = record.Strings[index];
    std::memset(field, 0, RESULT_TEXT_SIZE);
    const std::size_t n = std::min<std::size_t>(max, RESULT_TEXT_SIZE);
    for (std::size_t i = 0; i < n && Byte(body, at + i) != 0; ++i)
        field[i] = static_cast<char>(body[at + i]);
}

void PutDecimal(ResultRecord& record, int index, int value) {
    const std::string text = std::to_string(value);
    std::memset(record.Strings[index], 0, RESULT_TEXT_SIZE);
    std::memcpy(record.Strings[index], text.data(), text.size());
}

}  // namespace

void OlderLineFoundTexts(ResultRecord& record, fields::Bytes body) {
    PutDecimal(record, A, Byte(body, kLineInterface));
    PutDecimal(record, B, Byte(body, kLineState));
}

void OlderIncomingCallTexts(ResultRecord& record, fields::Bytes body) {
    for (std::size_t i = 0; i < kCallBytes.size(); ++i) PutDecimal(record, G + static_cast<int>(i), Byte(body, kCallBytes[i]));
}

ResultRecord ConnectionInfoRecord(fields::Bytes body) {
    ResultRecord record{};
    record.PassA = PASS_OK;
    const std::uint8_t kind = Byte(body, kInfoKind);
    PutDecimal(record, A, kind);
    switch (kind) {
    case kKindCounted:
        PutDecimal(record, B, Byte(body, kInfoByte3));
        PutDecimal(record, C, Byte(body, kInfoByte4));
        PutBytes(record, D, body, kInfoByte4 + 1, std::min<std::size_t>(Byte(body, kInfoByte4), kInfoTextMax));
        break;
    case kKindPlain: {
        // The text ends at byte 19 in a copy of the reply; the reply itself stays as it came.
        std::array<std::uint8_t, kPlainTextEnd + 1> copy{};
        for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = Byte(body, i);
        copy[kPlainTextEnd] = 0;
        const auto text = std::span(copy).subspan(kInfoByte3);
        const std::size_t length = std::find(text.begin(), text.end(), 0) - text.begin();
        PutDecimal(record, C, static_cast<int>(length));
        std::strncpy(record.Strings[B], kNoValue, RESULT_TEXT_SIZE - 1);
        std::memcpy(record.Strings[D], text.data(), length);
        break;
    }
    case kKindShort:
        std::strncpy(record.Strings[B], kNoValue, RESULT_TEXT_SIZE - 1);
        PutDecimal(record, C, Byte(body, kInfoByte3));
        PutBytes(record, D, body, kInfoByte3 + 1, std::min<std::size_t>(Byte(body, kInfoByte3), kInfoTextMax));
        break;
    default:
        break;
    }
    return record;
}

}  // namespace devlink
