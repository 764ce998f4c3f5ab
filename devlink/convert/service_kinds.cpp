/*
 * Looks up a value and a name by position in a fixed table, so the order of the rows is the key
 * and must stay as it is.
 */
#include "devlink/convert/service_kinds.h"

#include <array>

namespace devlink {
namespace {

struct Row {
    std::int32_t value;
    const char* name;
};

// The three user-specified kinds share one value.
constexpr std::array<Row, 19> kKinds{{
    {0, "Speech"},
    {1, "UDI 64 kBit"},
    {2, "3.1 kHz audio"},
    {3, "7 kHz audio"},
    {4, "UDI + TA"},
    {5, "Tel.ISDN"},
    {6, "Fax G3"},
    {7, "Fax G4"},
    {8, "Mixed Mode"},
    {9, "Teletex"},
    {10, "Videotex"},
    {11, "Telex"},
    {12, "OSI"},
    {13, "Tel.7kHz"},
    {14, "Video telephony 1"},
    {15, "Video telephony 2"},
    {16, "User spec. 1"},
    {16, "User spec. 2"},
    {16, "User spec. 3"},
}};

}  // namespace

ServiceKind ServiceKindOfIndex(std::uint8_t index) {
    // Index 18 is the last row and gives 16 with "User spec. 3"; 19 already falls through and
    // gives -1 with "overflow[19]".
    if (index < kKinds.size()) return {kKinds[index].value, kKinds[index].name};
    return {kNoServiceKind, "overflow[" + std::to_string(index) + "]"};
}

}  // namespace devlink
