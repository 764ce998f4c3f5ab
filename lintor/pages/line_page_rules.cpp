/*
 * Answers the page's questions as plain functions that keep no state, so equal arguments give
 * equal answers. LayoutOfLine() tells U from S lines and derives the visible parts from that;
 * clicks become a Help value whose number the caller opens.
 */
#include "lintor/pages/line_page_rules.h"

#include <algorithm>
#include <cstdlib>

#include "lintor/pages/cause_tag.h"

namespace lintor::line_page {

namespace {
constexpr int kRowHelpBase = 100;
constexpr int kCallRowHelpBase = 394;  // rows 6 and 7: 400, 401
constexpr int kFirstCallRow = 6;
constexpr int kCellHelpBase = 101;
constexpr int kVoltageCellHelp = 101;
constexpr int kPointsPerBox = 3;
constexpr const char* kHwOlder = "1";
}  // namespace

bool KeepsKey(char key) { return key == kBackspace || key == ' ' || (key >= '0' && key <= '9'); }

std::string FilterNumber(const std::string& text) {
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [](char c) { return c == ' ' || (c >= '0' && c <= '9'); });
    return kept;
}

bool IsUInterfacePoint(int option) { return option == kUPointLeft || option == kUPointRight; }

// The bus type wins over the connection point, and a line with neither counts as S bus. For
// "S-Bus" with point 5 the result is the level row, the S-bus points, picture 0 and box (5 - 1) /
// 3 = 1.
LineLayout LayoutOfLine(const report::LinePage& line) {
    const bool u = line.busType.empty() ? line.connectionPoint && IsUInterfacePoint(*line.connectionPoint)
                                        : line.busType.front() == 'U';
    LineLayout layout;
    layout.levelShown = !u;
    for (int n = 0; n < report::kConnectionPointCount; ++n) layout.points[n] = IsUInterfacePoint(n) == u;
    layout.pictures[u ? 1 : 0] = true;
    // U points are kept away from the division: point 0 would give (0 - 1) / 3 = 0, as integer
    // division drops the fraction, and so show the first box.
    if (!u && line.connectionPoint && !IsUInterfacePoint(*line.connectionPoint)) {
        const int box = TerminationBoxOf(*line.connectionPoint);
        if (box >= 0 && box < report::kTerminationCount) layout.boxes[box] = true;
    }
    return layout;
}

int TerminationBoxOf(int option) { return (option - 1) / kPointsPerBox; }

// A tag too short for a number gives 0, the same as a tag without digits.
int CauseOfTag(const std::string& tag) {
    return CauseNumberOfTag(tag).value_or(0);
}

Help CellClick(int cell, bool crossed, const std::string& tag, bool helpPointer) {
    if (!helpPointer) return {};
    if (crossed) return {Help::Cause, CauseOfTag(tag)};
    // The voltage cell is number 5 but shares help 101 with the bus type cell; the plain sum would
    // be 106.
    return {Help::Reference, cell == kCellVoltage ? kVoltageCellHelp : kCellHelpBase + cell};
}

Help RowClick(int row) {
    return {Help::Reference, row < kFirstCallRow ? kRowHelpBase + row : kCallRowHelpBase + row};
}

CloseUp CloseUpFor(PictureLabel label, const std::string& hwType) {
    switch (label) {
        case PictureLabel::Tester:
            return {hwType == kHwOlder ? "image1_1.jpg" : "image1_2.jpg", ""};
        case PictureLabel::Laptop:
            return {"image2.jpg", ""};
        case PictureLabel::PcLead:
            return {"image3.jpg", "Lintor to PC Lead"};
        case PictureLabel::ULead:
            return {"image4.jpg", "U and POTS Interface lead"};
        case PictureLabel::SLead:
            return {"image5.jpg", "S Interface lead"};
        case PictureLabel::Mains:
            return {"image6.jpg", "Mains adapter"};
    }
    return {};
}

std::array<std::string, 2> WiringPictures(const std::string& hwType) {
    if (hwType == kHwOlder) return {"straight2_1.jpg", "crocclip2_1.jpg"};
    return {"straight2_2.jpg", "crocclip2_2.jpg"};
}

}  // namespace lintor::line_page
