#pragma once
// Handling one RESULT_MESSAGE: mark the job answered for the waiting code,
// fetch its record, and show what it changes: the line page's cells, the
// bit error results, the stored-test list, the status strip's numbers, the
// incoming-call windows. The widgets show these models; the handler never
// waits for a job itself.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/defaults.h"
#include "lintor/session/incoming_call.h"
#include "lintor/session/lintor_state.h"
#include "lintor/session/record_copy.h"
#include "lintor/session/reference_tables.h"
#include "lintor/pages/report_model.h"

namespace lintor {

enum class MessageStep {
    Ignored,   // AbortAll is set: the record stays queued in the library
    NoRecord,  // the queue was empty (for example a refused request)
    Record,    // the record copy holds the job's record
};

// Steps 1 to 3 of a message: the wait state and the fetch. LastJob takes
// only the id of a job a wait waits for (LintorState::awaited). `pumpOnce`
// processes pending events once (after an empty fetch).
MessageStep HandleResultMessage(std::intptr_t lParam, LintorState& state, Test_Dll& dll,
                                const std::function<void()>& pumpOnce);

// Whether a job id ends a wait on LastJob. Records that come unasked
// (incoming call, connection information, the firmware codes, ids the link
// does not know) and the two that only continue other work (13, 19) leave
// LastJob alone, so an answer handled in the same pump still ends its wait.
bool EndsWaitForLastJob(std::intptr_t job);

// Job ids that are not the main program's: the firmware codes and ids
// outside the job family.
bool IsInvalidJob(std::intptr_t job);

inline constexpr int kStoredTestLineCount = 10;   // List1 of the review dialog
inline constexpr int kCallForwardingActive = 14;  // StringA of a job-22 answer
inline constexpr int kCallForwardingEntry = kCallForwardingActive;  // one entry of the list, more follow

// Jobs 22, 28 and 29: the call-forwarding query, erase and register.
bool IsCallForwardingJob(std::intptr_t job);

// The status strip's number labels Label1(1) to (3).
struct StatusNumbers {
    std::string Called;
    std::string Connected;
    std::string Calling;
    bool operator==(const StatusNumbers&) const = default;
};

// What the GUI does for records it shows in windows of their own.
struct MessageHooks {
    std::function<void(const std::string& prompt)> showInvalid;
    std::function<void(int incomingIndex, const IncomingCall& call)> showIncoming;
    std::function<std::string()> dateTimeNow;  // the date, a blank, the time
    std::function<void(const std::string& path)> beginConversion;  // job 13
    std::function<void()> conversionStep;                          // job 20
    std::function<void()> linkLost;        // after the state shows the loss
    std::function<void()> modelsChanged;   // pages, list or status numbers
    std::function<void(std::intptr_t job, bool passed)> traceAnswered;  // jobs 15 and 16
};

class MessageHandler {
public:
    MessageHandler(LintorState& state, Test_Dll& dll, report::ReportPages& pages);

    void SetReferenceData(const Defaults& limits, const ReferenceTables& tables);

    // The whole handling of one message; `pumpOnce` processes pending events.
    MessageStep Handle(std::intptr_t lParam, const std::function<void()>& pumpOnce);

    // Sets CallForwardActive when a job-22 answer reports forwarding active.
    void CFResult(std::intptr_t job);

    MessageHooks hooks;
    std::array<std::string, kStoredTestLineCount> StoredTests;
    StatusNumbers Status;
    std::string ReceivedNumber;
    int IncomingIndex = 0;  // the window of the last call; 0 before the first

private:
    void Act(std::intptr_t job);
    void PortNotOpened();
    void IncomingCallArrived();

    LintorState& state_;
    Test_Dll& dll_;
    report::ReportPages& pages_;
    Defaults limits_;
    ReferenceTables tables_;
};

}  // namespace lintor
