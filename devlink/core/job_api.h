#pragma once
// The job API's channel to the caller: one job at a time, every outcome a
// ResultRecord in the result queue, announced by RESULT_MESSAGE to the sink
// handed to TestThread.
//
// One lock serialises the whole job API: every export, ReadStructure and the
// connection's event callback hold it for their whole run, also across calls
// into the link library. It is re-entrant, so a callback that the link
// library makes on the holder's own thread runs at once, while callbacks on
// its other threads wait for the export to finish. The operations below take
// it themselves as well, so calling them with the lock held is the rule but
// never a deadlock.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "devlink/core/job_state.h"
#include "devlink/core/result_queue.h"
#include "devlink/devlink.h"

namespace devlink {

// wParam of RESULT_MESSAGE.
inline constexpr std::uintptr_t kWParamNoCode = 0;
inline constexpr std::uintptr_t kWParamRefused = 1;  // another job runs, no connection, ...

// ReadStructure's results.
inline constexpr std::int32_t kRecordDelivered = 0;
inline constexpr std::int32_t kNoRecord = 1;

inline constexpr std::size_t kRecordNumbers = 8;  // PassA, ErrorCodeA .. PassD, ErrorCodeD

// The caller's buffers for one record, in ReadStructure's argument order.
// Texts take RESULT_TEXT_SIZE + 1 bytes, the path RESULT_PATH_SIZE + 1.
struct RecordBuffers {
    std::int32_t* available;
    std::array<std::int32_t*, kRecordNumbers> numbers;
    std::array<char*, RESULT_TEXT_COUNT> texts;
    char* path;
};

// What TestThread and EndTestThread reach beyond the job API's own state: the
// tester connection and the replay converter attach here when they are built
// into the library. A part that is not attached is skipped.
struct SessionHooks {
    // Closes and destroys the tester connection.
    std::function<void(CDravikComm*)> closeConnection;
    // Resets the replay converter: no records made, no service kind, protocol emptied.
    std::function<void()> resetConverter;
};

class JobApi {
public:
    // The library's one instance, behind the exports.
    static JobApi& Library();

    [[nodiscard]] std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(lock_); }
    // The lock itself, for the tester connection's callbacks.
    std::recursive_mutex& Mutex() const { return lock_; }

    void SetSessionHooks(SessionHooks hooks);

    // Guarded by Hold().
    JobState& State() { return state_; }
    ResultQueue& Results() { return results_; }
    // Conversion records; its sink is never set, so filling it posts nothing.
    ResultQueue& Conversions() { return conversions_; }

    // Queues a copy of `record`, then posts RESULT_MESSAGE(wParam, lParam) to the sink.
    void PostResult(const ResultRecord& record, std::uintptr_t wParam, std::intptr_t lParam);
    // Starts job `job` (true) when no job runs, or when `job` is Break and one
    // does; otherwise posts the current record as it is, with wParam 1 and
    // lParam `job`, and leaves everything else alone (false).
    bool BeginJob(std::int32_t job);
    void EndJob();
    std::int32_t CurrentJob() const;

    // The export bodies.
    void TestThread(const MessageSink* sink);
    void EndTestThread();
    std::int32_t ReadStructure(const RecordBuffers& out);

private:
    void ResetConverter();

    mutable std::recursive_mutex lock_;
    JobState state_;
    ResultQueue results_;
    ResultQueue conversions_;
    SessionHooks hooks_;
};

}  // namespace devlink
