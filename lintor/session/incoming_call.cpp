/*
 * Turns the record of an incoming call into the strings its window shows. The bearer number is
 * looked up in the reference tables and the channel is given a readable form, while the other
 * fields are copied as they came.
 */
#include "lintor/session/incoming_call.h"

#include <algorithm>
#include <cmath>

#include "common/text_input.h"

namespace lintor {

namespace {
constexpr const char* kAllBusyChannel = "0";
}

IncomingCall IncomingCallOf(Test_Dll& record, const ReferenceTables& tables, const std::string& now) {
    IncomingCall call;
    call.datetime = now;
    const std::string& bearerText = record.Strings[5];
    // Rounding means "2.4" picks name 2. A number outside the names keeps its raw text after
    // "Unknown Bearer : ".
    const double bearer = std::round(LeadingNumber(bearerText));
    // Caps the table's own count at kBearerNameCapacity, so the index below stays under both.
    const int known = std::min(tables.BearerNameCount, kBearerNameCapacity);
    if (bearer >= 0 && bearer < known)
        call.Bearer = tables.BearerNames[static_cast<std::size_t>(bearer)];
    else
        call.Bearer = "Unknown Bearer : " + bearerText;
    call.Channel = record.StringA() == kAllBusyChannel ? "All Busy!" : "B" + record.StringA();
    call.Called = record.StringC();
    call.CalledSub = record.Strings[4];
    call.Calling = record.StringB();
    call.CallingSub = record.Strings[3];
    return call;
}

int NextIncomingIndex(int incomingIndex) { return incomingIndex >= kIncomingWindowCount ? 1 : incomingIndex + 1; }

}  // namespace lintor
