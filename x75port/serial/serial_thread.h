#pragma once
// One COM port and the thread that serves it. The thread sleeps in poll()
// until bytes arrive, the driver takes more output, or it is woken; it reads
// what has arrived into the receive buffer and calls ProcessData, outside the
// port lock. Writes come from any thread through SetWriteBuffer: what the
// driver does not take at once waits in a pending buffer that the thread
// finishes.
//
// Locks: the port lock guards the port, the receive buffer and the pending
// output. Trace texts made under it are delivered after it is released, so
// Trace never runs under the port lock and a thread holding the port lock
// never asks for the protocol's runner lock.
//
// A line that is gone (a read or write error other than "try again", or a
// hang-up or error from poll(), as a pulled USB adapter or a closed far end
// shows) is lost for good: the thread traces the system's error once, stops
// watching the line, refuses further writes and calls OnLineLost, outside the
// port lock. A line that merely falls silent is no loss.
//
// A derived class must call Stop in its own destructor: the thread calls
// ProcessData, OnLineLost and Trace, which are the derived class's.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/format_text.h"
#include "platform/serial_port.h"
#include "x75port/profile.h"
#include "x75port/serial/com_port_access.h"
#include "x75port/serial/serial_statistic.h"

namespace x75 {

// Error flags as the suite's traces show them.
enum CommError : std::uint32_t {
    CE_RXOVER = 0x1,
    CE_OVERRUN = 0x2,
    CE_RXPARITY = 0x4,
    CE_FRAME = 0x8,
    CE_BREAK = 0x10,
    CE_TXFULL = 0x100,
    CE_PTO = 0x200,
    CE_IOE = 0x400,
    CE_DNS = 0x800,
    CE_OOP = 0x1000,
    CE_MODE = 0x8000,
};

class CSerialThread : public CSerialThreadStaticstic, public ComPortAccess {
public:
    static constexpr std::uint32_t kDefaultBaud = 19200;
    static constexpr std::uint32_t kStopBaud = 9600;
    static constexpr std::size_t kTraceSize = platform::kTraceLineSize;
    static constexpr std::size_t kComNameMin = 6;
    // How long a flush waits for output to leave.
    static constexpr std::uint32_t kDrainLimitMs = 1000;
    // Output waiting for a line that takes none is not kept without end.
    static constexpr std::size_t kPendingWriteLimit = 1u << 20;

    explicit CSerialThread(const Profile& profile, platform::Clock& clock = platform::Clock::Default());
    ~CSerialThread() override;

    // Opens COM<port> (through the port map) at baud / divisor and starts the
    // thread. 0 when the port cannot be opened or configured, or another port is open.
    int Open(int port, std::uint32_t baud, std::uint32_t divisor);
    // Sets the line to baud / divisor, raw 8N1, DTR on, RTS off, and cleans the port.
    int DoConfigCom(std::uint32_t baud);
    void CleanComPort(bool flush) override;
    // Stops the thread (first setting 9600 Bd when the profile says so),
    // cleans and closes the port and closes the port log. The thread always
    // stops cooperatively; `terminate` is accepted for the suite's callers.
    // Must not be called on the port's own thread.
    int Stop(bool flush, bool terminate);

    bool AccessReadBuffer(std::uint8_t* destination, std::size_t n) override;
    std::size_t ConsumeReadBuffer(std::size_t n) override;
    std::size_t GetReadBufferSize() override;
    bool SetWriteBuffer(const std::uint8_t* data, std::size_t n) override;
    std::uint32_t CurrentBaudRate() const override { return currentBaud_.load(); }

    int PortNumber() const { return portNumber_.load(); }
    bool IsOpen() const;
    // The line was lost since the port was opened.
    bool LineLost() const { return lineLost_.load(); }
    std::size_t PendingWriteBytes() const;

    void IoStatistic() override;

    // "COM<port>"; nullptr and nothing written when it does not fit.
    static char* FormatComName(char* buffer, std::size_t size, int port);
    std::string FormatCommError(std::uint32_t flags) const;
    static std::uint32_t CommErrorsOf(std::uint32_t lineErrors);

protected:
    virtual void ProcessData() = 0;
    virtual void DoErrorHandling(int code) = 0;
    virtual void Trace(std::uint32_t level, const char* text) = 0;
    // Once per opening, on the port's thread, when the line is lost.
    virtual void OnLineLost() {}
    // Lets go of the device of a lost line (from OnLineLost, say): the node of
    // a pulled adapter can go, and a new one can take its name.
    void CloseLostLine();
    // Whether a text at `level` would reach anyone. Every read and write has
    // its event texts; they are formatted only when wanted.
    virtual bool WantsTrace(std::uint32_t level) const { return true; }

    const Profile& profile_;

private:
    struct Text {
        std::uint32_t level;
        std::string text;
    };
    // Holds the port lock; texts deferred under it go out once it is released.
    class Locked;

    void ThreadFkt();
    void HandleWrites(bool writable);
    bool HandleRead(bool hangup);
    // Notes a failed line under the port lock; the port's thread reports it.
    void NoteLineFailureLocked(const char* call, int error);
    void ReportLostLine();
    void CleanComPortLocked(bool flush);
    void DropBuffersLocked();
    void FlushOutputLocked();
    bool WritePendingLocked();
    void CheckStatistic();

    void Defer(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void DeferSystemError(const char* call, int error);
    std::string SystemErrorLine(const char* call, int error) const;
    void TraceV(std::uint32_t level, const char* format, va_list args);

    mutable std::recursive_mutex portLock_;
    int lockDepth_ = 0;
    std::vector<Text> deferred_;

    platform::SerialPort port_;
    std::atomic<std::uint32_t> currentBaud_{kDefaultBaud};
    std::uint32_t divisor_ = 1;
    std::atomic<int> portNumber_{0};
    std::atomic<bool> stop_{true};
    std::thread thread_;
    // A failure noted by any thread (call and errno), reported once by the port's thread.
    const char* failedCall_ = nullptr;
    int failedError_ = 0;
    std::atomic<bool> lineLost_{false};

    std::vector<std::uint8_t> receive_;  // ioBufferSize bytes; [rxStart_, rxStart_ + rxCount_) in use
    std::size_t rxStart_ = 0;
    std::size_t rxCount_ = 0;
    std::vector<std::uint8_t> pendingOut_;
    std::size_t pendingWrite_ = 0;    // handed to SetWriteBuffer and not yet reported written
    std::size_t writtenUnreported_ = 0;
    std::size_t maxQueue_ = 0;
};

}  // namespace x75
