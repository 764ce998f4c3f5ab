#pragma once
// The rules of the line test page (FormStartUp) that do not need a widget:
// what the number entries accept, what a connection point selects, which
// help a cell, row or frame offers, and which close-up a picture label opens.
#include <array>
#include <optional>
#include <string>

#include "lintor/pages/report_model.h"

namespace lintor::line_page {

inline constexpr char kBackspace = 8;
inline constexpr char kEnter = 13;

// A key typed into a number entry: backspace, blank and digits pass.
bool KeepsKey(char key);
// Pasted text keeps what typing could have entered: blanks and digits.
std::string FilterNumber(const std::string& text);

// The U-interface connection points; 1 to 9 are S-bus points, three to
// each termination box.
inline constexpr int kUPointLeft = 0;
inline constexpr int kUPointRight = 10;
bool IsUInterfacePoint(int option);
// The termination box that belongs to S-bus point `option`.
int TerminationBoxOf(int option);

// What the page shows of the line: the level row (not on a U interface),
// the connection points of the line type, its wiring picture (Picture3(0)
// the S bus, (1) the U interface) and the termination box of the S-bus point.
inline constexpr int kWiringPictureCount = 2;
struct LineLayout {
    bool levelShown = true;
    std::array<bool, report::kConnectionPointCount> points{};
    std::array<bool, report::kTerminationCount> boxes{};
    std::array<bool, kWiringPictureCount> pictures{};
    bool operator==(const LineLayout&) const = default;
};
// The layout of the line a report describes: its bus type ("U-Bus" or
// "S-Bus"), or its connection point when the bus type is empty.
LineLayout LayoutOfLine(const report::LinePage& line);

// Result cells Lintorresult(j) and row labels Labellintor(i).
inline constexpr int kCellBusType = 0;
inline constexpr int kCellLayer1 = 1;
inline constexpr int kCellLevel = 2;
inline constexpr int kCellLayer2 = 3;
inline constexpr int kCellProtocol = 4;
inline constexpr int kCellVoltage = 5;
inline constexpr int kCellB1B2 = 10;
inline constexpr int kCellB2B1 = 11;
inline constexpr std::array<int, 8> kCells{kCellBusType, kCellLayer1, kCellLevel, kCellLayer2,
                                           kCellProtocol, kCellVoltage, kCellB1B2, kCellB2B1};
// The row label beside each cell, in the order of kCells.
inline constexpr std::array<int, 8> kRowOfCell{0, 2, 3, 4, 5, 1, 6, 7};
inline constexpr int kRowCount = 8;
inline constexpr std::array<const char*, kRowCount> kRowCaptions{
    "Bus Type ",       "Bus Voltage",      "Layer 1 Sync",       "Layer 1 Level",
    "Layer 2 Sync",    "Layer 2 Protocol", "B1 -> B2 Test Call", "B2 -> B1 Test Call"};

// What a click on a result cell opens.
struct Help {
    enum Kind { None, Reference, Cause } kind = None;
    int number = 0;
    bool operator==(const Help&) const = default;
};
// Tag of a crossed cell: its cause number, read from the sixth character on.
int CauseOfTag(const std::string& tag);
// `helpPointer`: the cell shows the help pointer (else a click does nothing).
Help CellClick(int cell, bool crossed, const std::string& tag, bool helpPointer);
Help RowClick(int row);

// Frames Frame1, Frame2, Frame4: their tool tips are FrameTips(1..3).
inline constexpr int kFrameCount = 3;
inline constexpr int kCaptionStripTwips = 166;
inline constexpr std::array<int, kFrameCount> kFrameHelp{300, 301, 302};

// Close-ups of the wiring pictures' labels.
enum class PictureLabel { Tester, Laptop, PcLead, ULead, SLead, Mains };
struct CloseUp {
    std::string file;       // in the Images folder
    std::string firstLine;  // first of the four caption lines
};
// `hwType`: the stored hardware generation ("1" the older one).
CloseUp CloseUpFor(PictureLabel label, const std::string& hwType);
// The two wiring pictures (S bus, U interface) for a hardware generation.
std::array<std::string, 2> WiringPictures(const std::string& hwType);

}  // namespace lintor::line_page
