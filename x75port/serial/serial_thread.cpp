/*
 * Runs one serial port with its own thread. Open configures the line, resets the state and starts
 * ThreadFkt, which waits on the port, finishes pending output and passes arrived bytes to
 * ProcessData. SetWriteBuffer writes straight from the caller's thread when nothing is queued and
 * leaves the rest to the loop. Whoever meets a line failure only notes it; the loop reports it
 * once. Stop ends the loop before it closes the port.
 */
#include "x75port/serial/serial_thread.h"

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/port_map.h"
#include "x75port/runtime/trace_levels.h"

namespace x75 {

namespace {

// Port events as the traces name them.
constexpr std::uint32_t EV_BREAK = 0x40;
// Reported for line errors other than a break.
constexpr std::uint32_t EV_ERR = 0x80;

struct NamedCommError {
    std::uint32_t flag;
    const char* name;
};

// The order the old build lists them in.
constexpr NamedCommError kCommErrorNames[] = {
    {CE_BREAK, "CE_BREAK"}, {CE_DNS, "CE_DNS"},           {CE_FRAME, "CE_FRAME"},       {CE_IOE, "CE_IOE"},
    {CE_MODE, "CE_MODE"},   {CE_OOP, "CE_OOP"},           {CE_OVERRUN, "CE_OVERRUN"},   {CE_PTO, "CE_PTO"},
    {CE_RXOVER, "CE_RXOVER"}, {CE_RXPARITY, "CE_RXPARITY"}, {CE_TXFULL, "CE_TXFULL"},
};

// Pairs one error bit of the platform port with the flag the traces show.
struct LineErrorFlag {
    std::uint32_t lineError;
    std::uint32_t commError;
};

constexpr LineErrorFlag kLineErrorFlags[] = {
    {platform::SerialPort::kBreak, CE_BREAK},        {platform::SerialPort::kFraming, CE_FRAME},
    {platform::SerialPort::kOverrun, CE_OVERRUN},    {platform::SerialPort::kParity, CE_RXPARITY},
    {platform::SerialPort::kBufferOverrun, CE_RXOVER},
};

}  // namespace

// Scope guard for the port lock that also delivers trace texts. The lock is recursive, so
// lockDepth_ tells the outermost guard, and only that one takes the deferred texts and traces them
// after unlocking. Code that defers texts must therefore run under a Locked; a plain lock_guard
// would leave them waiting for the next one.
class CSerialThread::Locked {
public:
    explicit Locked(CSerialThread& owner) : owner_(owner) {
        owner_.portLock_.lock();
        ++owner_.lockDepth_;
    }
    ~Locked() {
        std::vector<Text> texts;
        // The list is guarded by the port lock, so it is swapped into a local one before the
        // unlock.
        if (--owner_.lockDepth_ == 0) texts.swap(owner_.deferred_);
        owner_.portLock_.unlock();
        for (const Text& t : texts) owner_.Trace(t.level, t.text.c_str());
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CSerialThread& owner_;
};

CSerialThread::CSerialThread(const Profile& profile, platform::Clock& clock)
    : CSerialThreadStaticstic(clock), profile_(profile), receive_(profile.ioBufferSize) {}

// After the derived class's own Stop this one finds no thread and no open port.
CSerialThread::~CSerialThread() { Stop(false, true); }

bool CSerialThread::IsOpen() const {
    std::lock_guard lock(portLock_);
    return port_.IsOpen();
}

std::size_t CSerialThread::PendingWriteBytes() const {
    std::lock_guard lock(portLock_);
    return pendingWrite_;
}

int CSerialThread::Open(int port, std::uint32_t baud, std::uint32_t divisor) {
    {
        Locked lock(*this);
        // After a lost line the port may be closed while the thread still runs, so a new Open
        // needs a Stop first.
        if (port_.IsOpen() || thread_.joinable()) return 0;
        portNumber_ = port;
        divisor_ = divisor < 1 ? 1 : divisor;  // a divisor of 0 would divide by zero
        const std::string path = platform::ComPortPath(port);
        if (path.empty() || port_.Open(path) != 0) return 0;
    }
    if (!DoConfigCom(baud)) {
        Locked lock(*this);
        port_.Close();
        return 0;
    }
    {
        // State left by an earlier loss would make SetWriteBuffer refuse and the new thread report
        // the old failure.
        Locked lock(*this);
        rxStart_ = rxCount_ = 0;
        failedCall_ = nullptr;
        lineLost_ = false;
        maxQueue_ = 0;
        CleanComPortLocked(false);
    }
    if (profile_.portLog) OpenPortLog(true, port);
    // Must be cleared before the thread starts, or ThreadFkt would return at once.
    stop_ = false;
    thread_ = std::thread(&CSerialThread::ThreadFkt, this);
    return 1;
}

int CSerialThread::DoConfigCom(std::uint32_t baud) {
    // Keeps the rate as asked for, before the divisor and even if the setup fails: 19200 with
    // divisor 2 sets the line to 9600, while CurrentBaudRate gives 19200.
    currentBaud_ = baud;
    Locked lock(*this);
    if (!port_.IsOpen()) {
        Defer(kTraceSystemErrors, "CSerialThread::DoConfigCom(){INVALID_HANDLE_VALUE == m_hCom[COM %d]}\n",
              portNumber_.load());
        return 0;
    }
    platform::SerialPort::ConfigStep step = platform::SerialPort::ConfigStep::None;
    if (const int error = port_.ConfigureLine(baud / divisor_, &step); error != 0) {
        DeferSystemError(step == platform::SerialPort::ConfigStep::ReadState
                             ? "CSerialThread::DoConfigCom(){GetCommState()}\n"
                             : "CSerialThread::DoConfigCom(){SetCommState()}\n",
                         error);
        return 0;
    }
    // A failure here is traced but does not fail the configuration.
    if (const int error = port_.SetControlLines(true, false); error != 0)
        DeferSystemError("CleanComPort(){FlushFileBuffers()}\n", error);
    CleanComPortLocked(false);
    return 1;
}

void CSerialThread::CleanComPort(bool flush) {
    Locked lock(*this);
    CleanComPortLocked(flush);
}

void CSerialThread::CleanComPortLocked(bool flush) {
    const std::uint32_t flags = CommErrorsOf(port_.TakeLineErrors());
    Defer(kTraceSystemErrors, "CleanComPort[ERROR]:%s", FormatCommError(flags).c_str());
    if (port_.IsOpen()) {
        // Must come before the purge and DropBuffersLocked, which discard the output it is meant
        // to send.
        if (flush) FlushOutputLocked();
        if (const int error = port_.Purge(); error != 0) DeferSystemError("CleanComPort(){ClearCommError()}\n", error);
    }
    DropBuffersLocked();
}

// Clears the counters together with the buffers they describe. While the line works, pendingWrite_
// equals the size of pendingOut_ plus writtenUnreported_, and resetting one alone would break
// that.
void CSerialThread::DropBuffersLocked() {
    pendingOut_.clear();
    pendingWrite_ = 0;
    writtenUnreported_ = 0;
    rxStart_ = rxCount_ = 0;
}

// Sends the pending output and then waits for the driver to drain, both within one limit: if
// writing takes 700 ms, Drain gets the remaining 300. The port lock is held throughout, so other
// users of the port wait as long.
void CSerialThread::FlushOutputLocked() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainLimitMs);
    auto remainingMs = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    };
    while (!pendingOut_.empty() && WritePendingLocked() && !pendingOut_.empty()) {
        if (remainingMs() == 0 || !port_.WaitWritable(remainingMs())) break;
    }
    // Output still pending here means the time ran out, and Drain is skipped.
    int error = pendingOut_.empty() ? 0 : ETIMEDOUT;
    if (error == 0) error = port_.Drain(static_cast<std::uint32_t>(remainingMs()));
    if (error != 0) DeferSystemError("CleanComPort(){FlushFileBuffers()}\n", error);
}

// Offers the pending output to the driver once and moves what it took to writtenUnreported_.
// EAGAIN counts as success with the rest still pending; false means the line failed.
bool CSerialThread::WritePendingLocked() {
    const platform::SerialPort::IoResult r = port_.Write(pendingOut_.data(), pendingOut_.size());
    if (r.bytes > 0) {
        pendingOut_.erase(pendingOut_.begin(), pendingOut_.begin() + static_cast<std::ptrdiff_t>(r.bytes));
        writtenUnreported_ += r.bytes;
    }
    if (r.error != 0 && r.error != EAGAIN) {
        NoteLineFailureLocked("ThreadFkt(){EVENT_OUT:GetOverlappedResult()}\n", r.error);
        pendingOut_.clear();  // a failed line takes no more; do not keep asking it
        return false;
    }
    return true;
}

// Keeps the first failure until it is reported; later ones usually follow from it. The pointer
// `call` is stored, not the text, so it must be a string literal or live as long.
void CSerialThread::NoteLineFailureLocked(const char* call, int error) {
    if (failedCall_ == nullptr && !lineLost_) {
        failedCall_ = call;
        failedError_ = error;
    }
    port_.Wake();  // the port's thread reports it
}

void CSerialThread::ReportLostLine() {
    {
        Locked lock(*this);
        if (failedCall_ == nullptr) return;
        DeferSystemError(failedCall_, failedError_);
        failedCall_ = nullptr;
        // A line that is gone can be neither flushed nor purged: only what waits here is dropped.
        DropBuffersLocked();
        // Set before OnLineLost, since CloseLostLine does nothing without it.
        lineLost_ = true;
    }
    OnLineLost();
    FlushPortLog();
}

void CSerialThread::CloseLostLine() {
    Locked lock(*this);
    if (lineLost_ && port_.IsOpen()) port_.Close();
}

int CSerialThread::Stop(bool flush, bool terminate) {
    if (thread_.joinable()) {
        // A thread cannot join itself.
        if (thread_.get_id() == std::this_thread::get_id()) return 0;
        if (!stop_ && profile_.resetTo9600OnStop && !lineLost_) {
            if (flush) {
                // The last frames must leave at the old rate before it changes.
                Locked lock(*this);
                FlushOutputLocked();
            }
            // Has to run before stop_ is set, while the thread still serves the port. It also
            // purges the port, so without `flush` the waiting output is lost here.
            DoConfigCom(kStopBaud);
        }
        // The flag goes first, so that the woken loop sees it. The join runs without the port
        // lock, which the thread may need to finish its round.
        stop_ = true;
        port_.Wake();
        thread_.join();
    }
    stop_ = true;
    {
        Locked lock(*this);
        if (port_.IsOpen()) {
            if (!lineLost_) CleanComPortLocked(flush);
            port_.Close();
        }
    }
    // Comes after the join, so the thread can add no more lines to the log.
    OpenPortLog(false, 0);
    return 1;
}

// Copies the oldest n bytes without removing them; with fewer than n present it copies nothing.
bool CSerialThread::AccessReadBuffer(std::uint8_t* destination, std::size_t n) {
    if (stop_) return false;
    std::lock_guard lock(portLock_);
    if (rxCount_ < n) return false;
    std::memcpy(destination, receive_.data() + rxStart_, n);
    return true;
}

// Removes n bytes and returns how many remain: 10 held and 4 consumed leave 6. Asking for more
// than is held empties the buffer and returns 0.
std::size_t CSerialThread::ConsumeReadBuffer(std::size_t n) {
    if (stop_) return 0;
    std::lock_guard lock(portLock_);
    if (rxCount_ < n) {
        rxStart_ = rxCount_ = 0;
        return 0;
    }
    // Takes the log lock inside the port lock. The order must stay that way round everywhere, or
    // two threads could block each other.
    WritePortLog(true, receive_.data() + rxStart_, n);
    rxStart_ += n;
    rxCount_ -= n;
    if (rxCount_ == 0) rxStart_ = 0;
    return rxCount_;
}

std::size_t CSerialThread::GetReadBufferSize() {
    if (stop_) return 0;
    std::lock_guard lock(portLock_);
    return rxCount_;
}

bool CSerialThread::SetWriteBuffer(const std::uint8_t* data, std::size_t n) {
    if (stop_) return false;
    bool ok = true;
    {
        Locked lock(*this);
        if (!port_.IsOpen() || lineLost_ || failedCall_ != nullptr) return false;
        // A frame that would pass the limit of 1048576 bytes is refused whole, and the line is not
        // taken as lost.
        if (pendingOut_.size() + n > kPendingWriteLimit) {
            DeferSystemError("SetWriteBuffer(){WriteFile()}\n", ENOBUFS);
            ok = false;
        } else {
            std::size_t done = 0;
            // Writing directly while older bytes wait would send the new ones ahead of them.
            if (pendingOut_.empty()) {
                const platform::SerialPort::IoResult r = port_.Write(data, n);
                if (r.error != 0 && r.error != EAGAIN) {
                    NoteLineFailureLocked("SetWriteBuffer(){WriteFile()}\n", r.error);
                    ok = false;
                }
                done = r.bytes;
            }
            if (ok) {
                // If the driver takes 60 of 100 bytes, 40 go to pendingOut_, pendingWrite_ grows
                // by 100 and writtenUnreported_ by 60; HandleWrites then reports the 60 and leaves
                // 40.
                pendingOut_.insert(pendingOut_.end(), data + done, data + n);
                pendingWrite_ += n;
                writtenUnreported_ += done;
            }
        }
        WritePortLog(false, data, n);
    }
    if (ok) port_.Wake();  // the thread reports the write and finishes what is left
    return ok;
}

void CSerialThread::ThreadFkt() {
    while (!stop_) {
        bool wantWrite;
        bool failed;
        {
            Locked lock(*this);
            wantWrite = !pendingOut_.empty();
            failed = failedCall_ != nullptr;
        }
        if (failed) {
            ReportLostLine();
            continue;
        }
        // A lost line is not watched any more: poll() would report it again at once, for ever.
        const bool watch = !lineLost_;
        // Writability is asked for only while output waits, since an idle line is nearly always
        // writable and the wait would return at once, over and over.
        const platform::SerialPort::Readiness ready = port_.Wait(watch, watch && wantWrite);
        if (stop_) return;
        // A wake counts too: SetWriteBuffer may have written everything itself and left only the
        // report to do.
        if (ready.writable || ready.woken) HandleWrites(ready.writable);
        if (ready.readable || ready.hangup) HandleRead(ready.hangup);
    }
}

void CSerialThread::HandleWrites(bool writable) {
    std::size_t reported = 0;
    {
        Locked lock(*this);
        if (writable && !pendingOut_.empty()) WritePendingLocked();
        reported = writtenUnreported_;
        writtenUnreported_ = 0;
        if (reported > 0) {
            pendingWrite_ -= std::min(reported, pendingWrite_);
            Defer(kTraceIoEvents, "EVENT_OUT [Written %d(%lu)]\n", static_cast<int>(reported),
                  static_cast<unsigned long>(pendingWrite_));
        }
    }
    if (reported > 0) {
        // Outside the port lock, because a statistic that is due calls Trace directly.
        CountWritten(reported);
        CheckStatistic();
    }
    FlushPortLog();
}

// Does one read and returns whether ProcessData was run. Line errors or a full buffer end the
// round early, with the received bytes dropped.
bool CSerialThread::HandleRead(bool hangup) {
    bool process = false;
    {
        Locked lock(*this);
        if (const std::uint32_t lineErrors = port_.TakeLineErrors(); lineErrors != 0) {
            // A break together with a framing error gives 0x40 | 0x80 = 0xC0.
            const std::uint32_t mask = ((lineErrors & platform::SerialPort::kBreak) ? EV_BREAK : 0) |
                                       ((lineErrors & ~platform::SerialPort::kBreak) ? EV_ERR : 0);
            Defer(kTraceSystemErrors, "COMSTAT[COM_EVENTS_ERROR 0x%X]\n", mask);
            CleanComPortLocked(false);
            return false;
        }
        Defer(kTraceComEvents, "COMSTAT[EV_RXCHAR]\n");
        if (profile_.traceMaxQueueSize) {
            if (const std::size_t waiting = port_.BytesWaiting(); waiting > maxQueue_) {
                maxQueue_ = waiting;
                Defer(kTraceIoEvents, "Max queue size reached [ %d ]\n", static_cast<int>(waiting));
            }
        }
        // Moves the unread bytes to the front, so that the free room is one piece at the end. The
        // ranges can overlap, hence memmove.
        if (rxStart_ > 0) {
            std::memmove(receive_.data(), receive_.data() + rxStart_, rxCount_);
            rxStart_ = 0;
        }
        const std::size_t room = receive_.size() - rxCount_;
        // ProcessData left a full buffer unconsumed. Everything received is dropped, after pending
        // output has had its chance to leave.
        if (room == 0) {
            CleanComPortLocked(true);
            Defer(kTraceSystemErrors, "Fatal error! Overrun of local COM %d buffer.\n", portNumber_.load());
            return false;
        }
        const platform::SerialPort::IoResult r = port_.Read(receive_.data() + rxCount_, room);
        if (r.bytes > 0) {
            CountReceived(r.bytes);
            Defer(kTraceIoEvents, "EVENT_IN [Readed %d] processing:\n", static_cast<int>(r.bytes));
            rxCount_ += r.bytes;
            process = !stop_;
        } else if (r.error != EAGAIN) {
            // No bytes and no error is an end of file; it has no errno, so EIO stands in.
            NoteLineFailureLocked("ThreadFkt(){ReadFile()}\n", r.error != 0 ? r.error : EIO);
        } else if (hangup) {
            // poll() reports a hang-up or error and nothing is left to read.
            NoteLineFailureLocked("ThreadFkt(){WaitCommEvent()}\n", EIO);
        }
    }
    CheckStatistic();
    // Runs without the port lock, so other threads can write meanwhile. The flush follows it
    // because consuming bytes adds log lines.
    if (process) ProcessData();
    FlushPortLog();
    return process;
}

void CSerialThread::CheckStatistic() {
    if (StatisticDue()) IoStatistic();
}

// Traces the average rates of the period just ended: 9600 bytes in 5000 ms print as 001920. The
// seconds shown are cut to whole ones.
void CSerialThread::IoStatistic() {
    const Period p = TakePeriod();
    const std::uint64_t ms = std::max<std::uint64_t>(p.ms, 1);  // never divide by an empty period
    char text[kTraceSize];
    std::snprintf(text, sizeof text, "I/O statistic last %ds Rx:%.6d  Tx:%.6d(Bytes/s)", static_cast<int>(p.ms / 1000),
                  static_cast<int>(p.received * 1000 / ms), static_cast<int>(p.written * 1000 / ms));
    Trace(kTraceIoStatistic, text);
}

char* CSerialThread::FormatComName(char* buffer, std::size_t size, int port) {
    if (buffer == nullptr || size < kComNameMin) return nullptr;
    // The first call only measures, so a name that does not fit leaves the buffer untouched. The
    // length excludes the terminating zero: five characters need a size of 6.
    const int needed = std::snprintf(nullptr, 0, "%s%d", platform::kComPrefix, port);
    if (needed < 0 || static_cast<std::size_t>(needed) >= size) return nullptr;
    std::snprintf(buffer, size, "%s%d", platform::kComPrefix, port);
    return buffer;
}

std::uint32_t CSerialThread::CommErrorsOf(std::uint32_t lineErrors) {
    std::uint32_t flags = 0;
    for (const LineErrorFlag& f : kLineErrorFlags)
        if (lineErrors & f.lineError) flags |= f.commError;
    return flags;
}

// With named errors 0x18 gives "[0x18]", then CE_BREAK and CE_FRAME, each after a tab and on a
// line of its own, and a closing line break; otherwise just "[0x18]".
std::string CSerialThread::FormatCommError(std::uint32_t flags) const {
    char head[32];
    std::snprintf(head, sizeof head, "[0x%X]", flags);
    std::string text = head;
    if (!profile_.namedCommErrors) return text;
    for (const NamedCommError& e : kCommErrorNames)
        if (flags & e.flag) text.append("\t").append(e.name).append("\n");
    return text + "\n";
}

// Traces at once, so it is not for use under the port lock; Defer is.
void CSerialThread::TraceV(std::uint32_t level, const char* format, va_list args) {
    if (!WantsTrace(level)) return;
    Trace(level, platform::FormatTextV(kTraceSize, format, args).c_str());
}

// Queues a text for the outermost Locked to deliver. The caller must hold the port lock, which
// guards the queue.
void CSerialThread::Defer(std::uint32_t level, const char* format, ...) {
    if (!WantsTrace(level)) return;
    va_list args;
    va_start(args, format);
    deferred_.push_back({level, platform::FormatTextV(kTraceSize, format, args)});
    va_end(args);
}

std::string CSerialThread::SystemErrorLine(const char* call, int error) const {
    char text[kTraceSize];
    // The object's address tells the ports apart in a shared trace. A line longer than kTraceSize
    // is cut.
    std::snprintf(text, sizeof text, "[0x%.8" PRIXPTR "]%s.GetLastError() return [%s]\n",
                  reinterpret_cast<std::uintptr_t>(this), call, platform::SystemErrorText(error).c_str());
    return text;
}

// Queued without asking WantsTrace, unlike the texts from Defer.
void CSerialThread::DeferSystemError(const char* call, int error) {
    deferred_.push_back({kTraceSystemErrors, SystemErrorLine(call, error)});
}

}  // namespace x75
