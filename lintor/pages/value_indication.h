#pragma once
// How a value cell of the line page (bus voltage, layer 1 level) shows its
// indication. The tag says it, so a cell restored from a report looks as it
// did when it was measured.
#include <string_view>

#include "lintor/pages/report_model.h"

namespace lintor::report {

inline constexpr const char* kIndicationOnly = "{Indication only}";
inline constexpr const char* kVoltageLow = "Voltage Low {Indication only}";
inline constexpr const char* kVoltageHigh = "Voltage High {Indication only}";
inline constexpr const char* kVoltageGood = "Voltage Good {Indication only}";
inline constexpr const char* kLevelLow = "Level Low {Indication only}";
inline constexpr const char* kLevelHigh = "Level High {Indication only}";
inline constexpr const char* kLevelGood = "Level Good {Indication only}";

enum class Indication {
    Plain,       // black text, default pointer (the U interface's voltage, an empty cell)
    Good,        // green text, default pointer
    OutOfRange,  // red text, the help pointer: a click explains the limits
};

Indication IndicationOf(const ValueCell& cell);

}  // namespace lintor::report
