#pragma once
// What the three test pages show, as the test report writes and restores it.
// The pages bind their controls to this model; a result cell's state is kept
// here explicitly and the glyphs are only how a page draws it.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace lintor::report {

enum class CellState { Empty, Pass, Fail, TimedOut };

// A glyph cell. `tag` holds the cause text of a failed or timed-out cell
// ("Error 16 : ... {Click for more Assistance}").
struct ResultCell {
    CellState state = CellState::Empty;
    std::string tag;
    bool operator==(const ResultCell&) const = default;
};

// A value cell (bus voltage, layer 1 level): the value and its indication.
struct ValueCell {
    std::string caption;
    std::string tag;      // "Voltage Good {Indication only}", ...
    std::string toolTip;  // what the mouse shows over the cell
    bool operator==(const ValueCell&) const = default;
};

struct ServiceRow {
    bool checked = false;
    ResultCell cell;
    bool operator==(const ServiceRow&) const = default;
};

struct ComboChoice {
    std::vector<std::string> items;
    int selected = 0;
    bool operator==(const ComboChoice&) const = default;
};

inline constexpr int kConnectionPointCount = 11;  // Option1 0..10
inline constexpr int kTerminationCount = 3;
inline constexpr int kBearerRows = 5;
inline constexpr int kTeleRows = 11;
inline constexpr int kSupplementaryCells = 24;
inline constexpr int kBertComboCount = 5;
// The bit error page's combo names as the report and the pattern files write
// them (the double blank after "Channel," is in both files).
inline constexpr const char* kBertComboNames[kBertComboCount] = {"Test Time, ", "Outgoing Channel,  ", "Bearer, ",
                                                                 "Pattern, ", "Loops, "};
inline constexpr int kG821Count = 7;
inline constexpr int kPageRunFlagCount = 4;
inline constexpr int kUserTimeMin = 1;     // minutes, slider bottom end
inline constexpr int kUserTimeMax = 1439;  // 23:59, slider top end
inline constexpr const char* kProtocolMultipoint = "P-MP";
inline constexpr const char* kProtocolPointToPoint = "P-P";

// Line test page.
struct LinePage {
    std::string b1Number;  // B1_Number_Entry (the services page shows it too)
    std::string b2Number;
    std::optional<int> connectionPoint;  // selected Option1, none selected: nullopt
    std::string busType;                 // Lintorresult(0)
    std::array<int, kTerminationCount> termination{};  // Check1 values 0/1
    ValueCell volts;                                     // Lintorresult(5)
    ResultCell layer1;                                   // Lintorresult(1)
    ValueCell level;                                     // Lintorresult(2)
    ResultCell layer2;                                   // Lintorresult(3)
    std::string layer2Protocol;                          // Lintorresult(4): "P-MP", "P-P" or ""
    std::string layer2ProtocolTip;
    ResultCell b1b2, b2b1;  // Lintorresult(10), (11)
    bool operator==(const LinePage&) const = default;
};

// Services page; supplementary rows are indexed by cell (SupText1 / Check3).
struct ServicesPage {
    std::string speechNumber;  // News_Number caption: the number the configuration sent
    std::array<ServiceRow, kBearerRows> bearer;
    std::array<ServiceRow, kTeleRows> tele;
    std::array<ServiceRow, kSupplementaryCells> supplementary;
    std::string dialNumber;          // Text1
    std::string receivedDigits;      // numb(2)
    std::string subAddressSend;      // Text2
    std::string subAddressReceived;  // numb(3)
    bool operator==(const ServicesPage&) const = default;
};

// Bit error test page.
struct BertPage {
    int userTimeSlider = 30;          // VScroll1, minutes
    std::string userTime = "00:30";   // UserT
    std::array<ComboChoice, kBertComboCount> combos = DefaultCombos();
    std::string userPattern = "0000000100000000";
    std::string destination;  // Text1
    std::array<std::string, kG821Count> g821;
    bool operator==(const BertPage&) const = default;

    static std::array<ComboChoice, kBertComboCount> DefaultCombos() {
        return {ComboChoice{{"1 Minute", "15 Minutes", "1 Hour", "User Entry", "Continuous"}, 0},
                ComboChoice{{"B1", "B2", "Bx"}, 0},
                ComboChoice{{"64Kb/s", "Speech"}, 1},
                ComboChoice{{"User Entry", "2^11", "2^15"}, 2},
                ComboChoice{{"Data", "Speech", "All", "None"}, 0}};
    }
};

struct ReportPages {
    LinePage line;
    ServicesPage services;
    BertPage bert;
    std::array<bool, kPageRunFlagCount> pageRunFlags{};
    bool operator==(const ReportPages&) const = default;
};

}  // namespace lintor::report
