#pragma once
// The state that the forms share while they wait for the device link.
#include <array>
#include <cstdint>

#include "devlink/devlink.h"

namespace lintor {

// LastJob after a refused COM-port open.
inline constexpr std::int16_t kLastJobPortRefused = 99;

// The highest job id the program takes from the device link: a record of a
// higher id is an invalid message.
inline constexpr int kLastJobId = DVLC_CONNECTION_INFO;
// Job ids that a wait can wait for: a job id at or above it is never awaited.
inline constexpr int kJobIdCount = 32;
static_assert(kLastJobId < kJobIdCount, "every job the program takes can be awaited");

struct LintorState {
    std::int16_t LastJob = 0;   // id of the last RESULT_MESSAGE handled; 0 before a request
    bool AbortAll = false;      // ends every wait; the message handler ignores messages meanwhile
    bool StopTest = false;      // ends the current page run and delay
    bool WaitTimedOut = false;  // the timed wait ran out
    bool CancelConnect = false; // ends the connection sequence silently
    bool LineDetected = false;  // job 17 arrived
    bool UInterface = false;    // the line is a U interface rather than an S bus
    bool SerialLinkOpen = false;
    bool PortOpenWaiting = false;  // the connection sequence waits for the port to open
    bool Connected = false;
    bool CallForwardActive = false;
    std::int16_t ComPort = 1;   // from the defaults file
    // How many waits (they nest) wait for each job id now: only an awaited
    // job's record may set LastJob.
    std::array<std::uint8_t, kJobIdCount> awaited{};
    int waitDepth = 0;  // waits and pauses pumping messages now (they nest)
    bool Awaits(std::intptr_t job) const { return job > 0 && job < kJobIdCount && awaited[job] > 0; }
};

// Counts a wait or pause for as long as it pumps messages.
class WaitScope {
public:
    explicit WaitScope(LintorState& state) : state_(state) { ++state_.waitDepth; }
    ~WaitScope() { --state_.waitDepth; }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    LintorState& state_;
};

// Marks `job` awaited for the life of a wait.
class AwaitedJob {
public:
    AwaitedJob(LintorState& state, int job) : state_(state), job_(job) {
        if (InRange()) ++state_.awaited[job_];
    }
    ~AwaitedJob() {
        if (InRange()) --state_.awaited[job_];
    }
    AwaitedJob(const AwaitedJob&) = delete;
    AwaitedJob& operator=(const AwaitedJob&) = delete;

private:
    bool InRange() const { return job_ > 0 && job_ < kJobIdCount; }
    LintorState& state_;
    int job_;
};

}  // namespace lintor
