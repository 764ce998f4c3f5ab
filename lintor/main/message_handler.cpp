/*
 * Marks the job of a result message as answered in the shared state, then fetches its record; once
 * AbortAll is set it does neither.
 */
#include "lintor/main/message_handler.h"

#include "devlink/devlink.h"

namespace lintor {

MessageStep HandleResultMessage(std::intptr_t lParam, LintorState& state, Test_Dll& dll,
                                const std::function<void()>& pumpOnce) {
    if (state.AbortAll) return MessageStep::Ignored;
    // Jobs 13 and 19 end no wait; 17 ends only the line-detection wait.
    if (lParam == DVLC_DETECTED_LINE)
        state.LineDetected = true;
    else if (lParam != DVLC_UPLOADTR_TEST_RESULT && lParam != DVLC_CONNECTED_INFO)
        state.LastJob = static_cast<std::int16_t>(lParam);
    // The job was marked before this fetch, so the waiting code sees it answered even when no
    // record came.
    if (!dll.ReadResultRecord()) {
        if (pumpOnce) pumpOnce();
        return MessageStep::NoRecord;
    }
    return MessageStep::Record;
}

}  // namespace lintor
