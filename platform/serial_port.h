#pragma once
// One serial device opened for exclusive use: raw 8N1 without flow control
// at any rate, non-blocking reads and writes, and a wait on the line that a
// second thread can cut short (Wake). A pseudo-terminal works as a port; it
// simply has no control lines and no error counters.
//
// Errors are returned as errno values (0 = done); SystemErrorText gives the
// system's text for one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

std::string SystemErrorText(int error);

class SerialPort {
public:
    // Which part of ConfigureLine failed.
    enum class ConfigStep { None, ReadState, WriteState };

    // Line errors counted by the driver since the last TakeLineErrors.
    enum LineError : std::uint32_t {
        kBreak = 1u << 0,
        kFraming = 1u << 1,
        kOverrun = 1u << 2,     // the UART lost bytes
        kParity = 1u << 3,
        kBufferOverrun = 1u << 4,  // the driver's buffer lost bytes
    };

    struct IoResult {
        std::size_t bytes = 0;
        int error = 0;  // 0, EAGAIN (nothing now), or why the line failed (EIO once it is closed)
    };

    struct Readiness {
        bool readable = false;
        bool writable = false;
        bool hangup = false;  // closed or failed line: reads return an error from now on
        bool woken = false;   // Wake() was called
    };

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing terminal device without making it the controlling
    // terminal, and takes it for exclusive use. EBUSY when another holder has
    // it, ENOENT when it is missing, ENOTTY when it is no terminal.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_.IsOpen(); }

    // Raw 8N1, receiver on, modem status ignored, no flow control; `baud`
    // need not have a standard constant.
    int ConfigureLine(std::uint32_t baud, ConfigStep* failed = nullptr);
    // The output rate the driver holds.
    int GetRate(std::uint32_t* baud) const;
    // Sets DTR and RTS; a device without control lines (a pseudo-terminal)
    // counts as done.
    int SetControlLines(bool dtr, bool rts);
    // Discards what waits in both directions (on a pseudo-terminal, input only).
    int Purge();
    // Waits until the driver has sent its output, at most `maxMs`
    // (ETIMEDOUT then); never blocks on a line that does not drain.
    int Drain(std::uint32_t maxMs);
    // Line errors since the last call (0 when the device counts none).
    std::uint32_t TakeLineErrors();
    // Bytes the driver holds for reading (0 when it cannot say).
    std::size_t BytesWaiting() const;
    // Waits at most `timeoutMs` until the driver takes more output.
    bool WaitWritable(int timeoutMs) const;

    IoResult Read(std::uint8_t* data, std::size_t size);
    IoResult Write(const std::uint8_t* data, std::size_t size);

    // Waits without a time limit (timeoutMs < 0) for the line or a Wake().
    // With `watchLine` false only a Wake() ends the wait.
    Readiness Wait(bool watchLine, bool wantWrite, int timeoutMs = -1);
    // Ends a Wait on another thread; remembered until the next Wait.
    void Wake();

private:
    UniqueFd fd_;
    UniqueFd wakeFd_;
    std::uint32_t countedErrors_[5] = {};
};

}  // namespace platform
