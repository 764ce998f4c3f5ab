/*
 * Writes the results of the layer 1 and layer 2 tests into the cells of the line page. Both
 * functions first look at PassA: a failure sets only the layer's own result cell, with the cause
 * text, and returns. On a pass they fill the value cells from the record's strings and mark the
 * layer passed last. Layer 1 judges its numbers against the limits through Indicate; layer 2
 * searches the protocol text for known spellings.
 */
#include "lintor/session/layer_displays.h"

#include "common/text_input.h"
#include "lintor/pages/report.h"
#include "lintor/pages/value_indication.h"

namespace lintor {

namespace {

using report::ValueCell;

void Indicate(ValueCell& cell, double value, float low, float high, const char* lowText, const char* highText,
              const char* goodText) {
    // Strict comparisons, so a value equal to a limit is good. The caption is left to the caller.
    if (value < low || value > high) {
        const std::string text = value < low ? lowText : highText;
        cell.tag = text;
        cell.toolTip = text + report::kHelpSuffix;
    } else {
        cell.tag = goodText;
        cell.toolTip = goodText;
    }
}

report::ResultCell FailCell(std::int32_t code, const CauseTextTable& causes) {
    return {report::CellState::Fail, ErrorText(code, causes)};
}

}  // namespace

void ShowLayer1(Test_Dll& record, bool uInterface, const Defaults& limits, const CauseTextTable& causes,
                report::LinePage& line) {
    if (record.PassA != PASS_OK) {
        line.layer1 = FailCell(record.ErrorCodeA, causes);
        return;
    }
    const float low = uInterface ? limits.UBusLow : limits.SBusLow;
    const float high = uInterface ? limits.UBusHigh : limits.SBusHigh;
    ValueCell& volts = line.volts;
    Indicate(volts, LeadingNumber(record.StringA()), low, high, report::kVoltageLow, report::kVoltageHigh,
             report::kVoltageGood);
    if (uInterface) {
        // Replaces the verdict Indicate just wrote: on a U interface the voltage is shown but not
        // judged.
        volts.tag = volts.toolTip = report::kIndicationOnly;
        volts.caption = record.StringA();
    } else {
        // Appended only after Indicate, which assigns both texts whole and would wipe out the
        // power state.
        const std::string power = "; {" + record.StringB() + "}";
        volts.toolTip += power;
        volts.tag += power;
        volts.caption = record.StringA() + " [" + record.StringB().substr(0, 1) + "]";
    }
    Indicate(line.level, LeadingNumber(record.StringC()), limits.LevelLow, limits.LevelHigh, report::kLevelLow,
             report::kLevelHigh, report::kLevelGood);
    line.level.caption = record.StringC();
    line.layer1 = {report::CellState::Pass, ""};
}

std::string LastWord(const std::string& text) {
    // For "DSS1 P-MP " `end` goes from 10 to 9 past the trailing blank, then to 5 at the word's
    // start, giving "P-MP " with its blank.
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    while (end > 0 && text[end - 1] != ' ') --end;
    // `end` is now just past the blank before the word (0: no blank).
    const bool blankAfterFirstCharacter = end >= 2;
    // A blank in first place does not count: " X" stops at 1 and comes back whole.
    return blankAfterFirstCharacter ? text.substr(end) : text;
}

void ShowLayer2(Test_Dll& record, const CauseTextTable& causes, report::LinePage& line) {
    if (record.PassA != PASS_OK) {
        line.layer2 = FailCell(record.ErrorCodeA, causes);
        return;
    }
    const std::string& protocol = record.StringA();
    // Has to come before the tool tips below, which read the word back through StringB.
    record.Strings[1] = LastWord(protocol);
    auto has = [&](const char* a, const char* b) {
        return protocol.find(a) != std::string::npos || protocol.find(b) != std::string::npos;
    };
    // Tested first, so a text holding both spellings counts as multipoint.
    if (has("P_MP", "P-MP")) {
        line.layer2Protocol = report::kProtocolMultipoint;
        line.layer2ProtocolTip = "Point to Multi Point; " + record.StringB();
    } else if (has("P_P", "P-P")) {
        line.layer2Protocol = report::kProtocolPointToPoint;
        line.layer2ProtocolTip = "Point to Point; " + record.StringB();
    } else {
        // An unrecognised protocol still passes the layer; clearing keeps an earlier test's
        // protocol from staying on show.
        line.layer2Protocol.clear();
        line.layer2ProtocolTip.clear();
    }
    line.layer2 = {report::CellState::Pass, ""};
}

}  // namespace lintor
