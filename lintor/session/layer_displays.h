#pragma once
// What the answers of the layer 1 and layer 2 tests show on the line page.
#include <string>

#include "common/defaults.h"
#include "lintor/session/record_copy.h"
#include "lintor/session/reference_tables.h"
#include "lintor/pages/report_model.h"

namespace lintor {

// Layer 1 (job 5): StringA the bus voltage, StringB the S bus's power
// state, StringC the level. A failed test crosses the sync cell and leaves
// the two value cells as they were.
void ShowLayer1(Test_Dll& record, bool uInterface, const Defaults& limits, const CauseTextTable& causes,
                report::LinePage& line);

// Layer 2 (job 6): StringA the protocol text. Its last word becomes
// StringB and the protocol cell's tool tip.
void ShowLayer2(Test_Dll& record, const CauseTextTable& causes, report::LinePage& line);

// The last blank-separated word of a text, trailing blanks included; the
// whole text when no blank stands after its first character.
std::string LastWord(const std::string& text);

}  // namespace lintor
