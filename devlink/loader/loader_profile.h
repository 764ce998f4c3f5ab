#pragma once
// The loader's waits, in one place: the older tester generation's build
// takes its own values here. Waits that depend on the line rate are given as
// a numerator divided by the rate (whole-number division) plus a fixed part.
#include <cstdint>

namespace devlink::loader {

// The tester generation a build's loader serves: the older one identifies
// by a single byte, has no version-two record, describes parts in 13 bytes
// and reads containers of header format 1.
enum class BootGeneration { Current, Older };

struct LoaderProfile {
    BootGeneration generation;
    std::uint32_t firstTimerMs;          // first timer of most jobs, pause before a repetition
    std::uint32_t detectFirstTimerMs;    // first timer of the detection, pause before a repeated version request (PowerPC)
    std::uint32_t versionPerBaud, versionExtraMs;        // answer to the version request
    std::uint32_t versionTwoPerBaud, versionTwoExtraMs;  // answer to the version-two request
    std::uint32_t baudAnswerMs;          // answer to the baud command
    std::uint32_t afterBaudSwitchMs;     // after switching the port's rate
    std::uint32_t uploadRequestMs;       // answer to an upload block request
    std::uint32_t blockBytePerBaud, blockExtraMs;        // a block: bytes x this / rate + extra
    std::uint32_t requestPerBaud, requestExtraMs;        // answer to a download request, a head, a 32-bit write
    std::uint32_t firstBlockAckMs;       // acknowledgement of the first download block
    std::uint32_t lastBlockAckMs;        // acknowledgement of the last download block
    std::uint32_t lastBlockAckLongMs;    //   ... with the part's long-acknowledgement flag
    std::uint32_t settleMs;              // after the last acknowledgement
    std::uint32_t settleLongMs;          //   ... with the part's settle flag
    std::uint32_t startUpAckPerBaud;     // acknowledgement of the start-up block: bytes x this / rate + startUpAckMs
    std::uint32_t startUpAckMs;
    std::uint32_t commandLineExtraMs;    // acknowledgement of the command-line block: bytes x blockBytePerBaud / rate + this
};

inline constexpr LoaderProfile kNewLoader{
    .generation = BootGeneration::Current,
    .firstTimerMs = 100,
    .detectFirstTimerMs = 2100,
    .versionPerBaud = 2816000,
    .versionExtraMs = 2000,
    .versionTwoPerBaud = 22539000,
    .versionTwoExtraMs = 10000,
    .baudAnswerMs = 1000,
    .afterBaudSwitchMs = 50,
    .uploadRequestMs = 1000,
    .blockBytePerBaud = 11000,
    .blockExtraMs = 1000,
    .requestPerBaud = 77000,
    .requestExtraMs = 1000,
    .firstBlockAckMs = 60000,
    .lastBlockAckMs = 5000,
    .lastBlockAckLongMs = 600000,
    .settleMs = 100,
    .settleLongMs = 5000,
    .startUpAckPerBaud = 0,
    .startUpAckMs = 25000,
    .commandLineExtraMs = 60000,
};

// The older generation's loader. Its last block waits the usual block wait,
// longer when the part is copied to flash (see CKZDravik166Type); the
// version-two and long-acknowledgement waits do not exist there.
inline constexpr LoaderProfile kOldLoader{
    .generation = BootGeneration::Older,
    .firstTimerMs = 20,
    .detectFirstTimerMs = 2020,
    .versionPerBaud = 2816000,
    .versionExtraMs = 1000,
    .versionTwoPerBaud = 0,
    .versionTwoExtraMs = 0,
    .baudAnswerMs = 1000,
    .afterBaudSwitchMs = 50,
    .uploadRequestMs = 1000,
    .blockBytePerBaud = 11000,
    .blockExtraMs = 1000,
    .requestPerBaud = 77000,
    .requestExtraMs = 1000,
    .firstBlockAckMs = 30000,
    .lastBlockAckMs = 0,
    .lastBlockAckLongMs = 0,
    .settleMs = 250,
    .settleLongMs = 5000,
    .startUpAckPerBaud = 11000,
    .startUpAckMs = 30000,
    .commandLineExtraMs = 30000,
};

// The old build divides a flash-copied part's length by this to get the extra
// wait for its last acknowledgement (ms per byte x 10).
inline constexpr std::uint32_t kFlashCopyBytesPerMs = 10;

// A wait of `perBaud / baud + extra` ms; a rate of 0 counts as the start rate.
std::int32_t RateWait(std::uint64_t perBaud, std::uint32_t baud, std::uint32_t extraMs);

}  // namespace devlink::loader
