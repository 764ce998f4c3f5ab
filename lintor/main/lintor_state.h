#pragma once
// The state that the forms share while they wait for the device link.
#include <cstdint>

namespace lintor {

// LastJob after a refused COM-port open.
inline constexpr std::int16_t kLastJobPortRefused = 99;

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
};

}  // namespace lintor
