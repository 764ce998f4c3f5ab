#pragma once
// The firmware loader's event interface: the device loader, the loader job,
// the loader port and the firmware file talk through it. A receiver answers
// 0 (or another non-negative value) when it handled an event and kFailure
// when it refused it.
#include <cstdint>

namespace devlink::loader {

inline constexpr std::int32_t kFailure = static_cast<std::int32_t>(0x80004005u);

// Event codes; the same numbers in every implementer.
enum Event : std::int32_t {
    kEventJobDone = 0,        // the job completed
    kEventJobFailed = 1,      // the job failed
    kEventProgress = 3,       // data: ProgressData
    kEventPartStarted = 14,   // a download of one part started
    kEventReceived = 15,      // bytes from the boot loader
    kEventSend = 16,          // send these bytes
    kEventSetBaud = 17,       // data: u32 rate
    kEventReadFile = 18,      // fill n bytes with the next firmware data
    kEventWriteFile = 20,     // append these bytes to the file being written
    kEventCloseFile = 21,     // data: i32 keep
    kEventTimeout = 22,       // raised inside the device loader only
    kEventLineLost = 30,      // port -> job: the line is gone (a pulled adapter)
};

// Log categories (first argument of OnStringEvent).
enum LogCategory : std::int32_t {
    kLogPort = 2,          // port messages and part selection
    kLogJob = 4,           // job start lines and job reports
    kLogUpload = 5,        // upload lines, transfer-parameter warnings, file failures
    kLogDetect = 7,        // detection and version lines
    kLogBaud = 8,
    kLogDownload = 11,
    kLogWriteDword = 12,
    kLogWriteDwordRepeat = 13,
    kLogFile = 19,
};

// Data of kEventProgress.
struct ProgressData {
    std::int32_t value;  // percent, 0 to 100
    const char* text;    // the device loader passes none
};

class CKZEventClient {
public:
    virtual ~CKZEventClient() = default;
    virtual std::int32_t OnStringEvent(std::int32_t category, const char* text) = 0;
    virtual std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) = 0;
};

}  // namespace devlink::loader
