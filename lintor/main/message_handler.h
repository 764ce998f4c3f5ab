#pragma once
// The first steps of handling one RESULT_MESSAGE: mark the job answered for
// the waiting code and fetch its record. What a record changes on the pages
// comes after these steps.
#include <cstdint>
#include <functional>

#include "lintor/main/lintor_state.h"
#include "lintor/main/test_dll.h"

namespace lintor {

enum class MessageStep {
    Ignored,   // AbortAll is set: the record stays queued in the library
    NoRecord,  // the queue was empty (for example a refused request)
    Record,    // the record copy holds the job's record
};

// `pumpOnce` processes pending events once (after an empty fetch).
MessageStep HandleResultMessage(std::intptr_t lParam, LintorState& state, Test_Dll& dll,
                                const std::function<void()>& pumpOnce);

}  // namespace lintor
