/*
 * Derives a value cell's indication from the start of its tag, so text after the known phrase, as
 * in "Voltage Good {Indication only}; {Normal}", does not matter.
 */
#include "lintor/pages/value_indication.h"

namespace lintor::report {

namespace {
// substr cuts at the end of the text, so a shorter or empty tag simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
}  // namespace

Indication IndicationOf(const ValueCell& cell) {
    for (const char* out : {kVoltageLow, kVoltageHigh, kLevelLow, kLevelHigh})
        if (StartsWith(cell.tag, out)) return Indication::OutOfRange;
    for (const char* good : {kVoltageGood, kLevelGood})
        if (StartsWith(cell.tag, good)) return Indication::Good;
    return Indication::Plain;
}

}  // namespace lintor::report
