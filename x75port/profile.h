#pragma once
// The values in which the two builds of the link library differ. The code
// below the exports takes a Profile; only the library's entry layer chooses
// kNewBuild (the current tester generation) or kOldBuild (the older one).
#include <cstddef>
#include <cstdint>

#include "x75port/x75port.h"

namespace x75 {

struct Profile {
    std::uint32_t version;            // what Version() returns: major << 16 | minor
    std::size_t messagePayload;       // payload bytes of one message buffer
    std::size_t messagePoolBuffers;   // buffers in a device's message pool
    std::size_t maxSendData;          // data bytes SndSignal accepts
    std::uint16_t maxFrameLength;     // largest serial frame length field L accepted
    std::size_t receiveNeedLimit;     // the receive loop never waits for more than this
    std::size_t ioBufferSize;         // receive buffer and driver buffers
    int deviceSlots;                  // device table size; ports at or above it are refused
    std::size_t deviceRecordSize;     // bytes per GetDevices entry
    bool ackDelay;                    // acknowledge I frames after a delay (else at once)
    bool resetTo9600OnStop;           // Stop sets the port to 9600 Bd first
    bool portDescriptions;            // GetDevName appends the port's description
    bool traceMaxQueueSize;           // trace each new maximum of bytes waiting at a read
    bool namedCommErrors;             // line-error texts list the error flags by name
    bool beepOnLateTimer;             // a timer late by its full duration beeps
    bool portLog = true;              // the COM port keeps its port log
};

inline constexpr Profile kNewBuild{
    .version = X75PORT_VERSION_NEW_BUILD,
    .messagePayload = 2052,
    .messagePoolBuffers = 100,
    .maxSendData = 2048,
    .maxFrameLength = 1999,
    .receiveNeedLimit = 2000,
    .ioBufferSize = 20480,
    .deviceSlots = 256,
    .deviceRecordSize = 12,
    .ackDelay = true,
    .resetTo9600OnStop = true,
    .portDescriptions = true,
    .traceMaxQueueSize = false,
    .namedCommErrors = false,
    .beepOnLateTimer = false,
};

inline constexpr Profile kOldBuild{
    .version = X75PORT_VERSION_OLD_BUILD,
    .messagePayload = 1028,
    .messagePoolBuffers = 100,
    .maxSendData = 1024,
    .maxFrameLength = 783,
    .receiveNeedLimit = 784,
    .ioBufferSize = 4096,
    .deviceSlots = 64,
    .deviceRecordSize = 4,
    .ackDelay = false,
    .resetTo9600OnStop = false,
    .portDescriptions = false,
    .traceMaxQueueSize = true,
    .namedCommErrors = true,
    .beepOnLateTimer = true,
};

}  // namespace x75
