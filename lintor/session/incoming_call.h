#pragma once
// An incoming call that the tester reports (job 18), as its window shows it,
// and the round of the ten windows that show them.
#include <string>

#include "lintor/session/record_copy.h"
#include "lintor/session/reference_tables.h"

namespace lintor {

inline constexpr int kIncomingWindowCount = 10;

struct IncomingCall {
    std::string datetime;
    std::string Bearer;
    std::string Channel;
    std::string Called, CalledSub;
    std::string Calling, CallingSub;
    bool operator==(const IncomingCall&) const = default;
};

// The call of a job-18 record: StringA the channel ("0": all busy), StringB
// calling, StringC called, StringD/StringE their sub-addresses, StringF the
// bearer's number in the bearer names.
IncomingCall IncomingCallOf(Test_Dll& record, const ReferenceTables& tables, const std::string& now);

// The window that shows the next call: 1 to 10, then 1 again.
int NextIncomingIndex(int incomingIndex);

}  // namespace lintor
