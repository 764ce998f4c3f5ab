/*
 * Turns single bytes from the tester into display text by scanning small constant tables from the
 * top, so the first matching row wins. A value without a row falls back to its own number instead
 * of failing. The functions share no changing state and can be called in any order;
 * StoredTestEntryText takes its status column from StoredTestStatusName.
 */
#include "devlink/events/texts.h"

#include <array>
#include <cstdio>

#include "devlink/devlink.h"

namespace devlink {
namespace {

struct StatusName {
    std::uint8_t status;
    const char* name;
};
constexpr std::array<StatusName, 5> kStatusNames{{
    {0, " FREE    "},
    {1, " USED    "},
    {2, "SAVED(PC)"},
    {4, "PRINTED  "},
    {0xFF, "IN_USE   "},
}};

// Entry bytes.
constexpr std::size_t kEntryIndex = 0;
constexpr std::size_t kEntryStatus = 1;
constexpr std::size_t kEntryLastSave = 2;
constexpr std::size_t kEntryDate1 = 4;
constexpr std::size_t kEntryDate2 = 5;
constexpr std::size_t kEntryDate3 = 6;
constexpr std::size_t kEntryHour = 7;
constexpr std::size_t kEntryMinute = 8;

struct LineType {
    std::uint8_t interfaceCode;
    const char* text;
    std::int32_t lineType;
};
// Searched by line type and by interface code, so row order matters: line type 6 stands in two
// rows, and InterfaceCodeOfLineType gives 2 for it because that row comes before LINE_DETECT.
constexpr std::array<LineType, 6> kLineTypes{{
    {0, "1", 1},
    {1, "2", 2},
    {4, "3", 3},
    {3, "5", 5},
    {2, "6", 6},
    {LINE_DETECT, "6", 6},
}};

struct LineState {
    std::uint8_t state;
    const char* text;
};
// States 1 to 7 read one lower than their value, 8 to 12 read as they are: 7 gives "6", 8 gives
// "8".
constexpr std::array<LineState, 12> kLineStates{{
    {1, "0"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"},
    {7, "6"}, {8, "8"}, {9, "9"}, {10, "10"}, {11, "11"}, {12, "12"},
}};

constexpr std::uint8_t kLastRestricted = 6;
constexpr std::uint8_t kLastNonRestricted = 3;

}  // namespace

std::string StoredTestStatusName(std::uint8_t status) {
    for (const StatusName& s : kStatusNames)
        if (s.status == status) return s.name;
    char text[RESULT_TEXT_SIZE];
    std::snprintf(text, sizeof text, "<UNKNOWN[%X]>", status);
    return text;
}

std::string StoredTestEntryText(std::span<const std::uint8_t, kStoredTestEntrySize> entry) {
    char text[RESULT_TEXT_SIZE];  // 63 characters and the NUL
    // The index byte counts from 0 but prints from 1, and the date bytes print in reverse order:
    // 24, 5, 17 become 17.05.24.
    std::snprintf(text, sizeof text, "%.2d -%s- Last Save [%.2d] %.2d.%.2d.%.2d %.2dh %.2dm", entry[kEntryIndex] + 1,
                  StoredTestStatusName(entry[kEntryStatus]).c_str(), entry[kEntryLastSave], entry[kEntryDate3],
                  entry[kEntryDate2], entry[kEntryDate1], entry[kEntryHour], entry[kEntryMinute]);
    return text;
}

std::uint8_t InterfaceCodeOfLineType(std::int32_t lineType) {
    for (const LineType& row : kLineTypes)
        if (row.lineType == lineType) return row.interfaceCode;
    // The cast keeps the low eight bits, so 300 becomes 44.
    return static_cast<std::uint8_t>(lineType);
}

std::string LineTypeText(std::uint8_t interfaceCode) {
    for (const LineType& row : kLineTypes)
        if (row.interfaceCode == interfaceCode) return row.text;
    return std::to_string(interfaceCode);
}

std::string LineStateText(std::uint8_t state) {
    for (const LineState& row : kLineStates)
        if (row.state == state) return row.text;
    return std::to_string(state);
}

std::string RestrictionText(std::uint8_t index) {
    if (index <= kLastNonRestricted) return "Non-Restricted";
    if (index <= kLastRestricted) return "Restricted";
    return "Overrun";
}

}  // namespace devlink
