#pragma once
// The byte counters of the I/O statistic and the port log of one COM port.
// The port log is a hex dump of every byte consumed by the protocol (left
// half) and handed to the driver (right half), in a per-user folder:
// $XDG_STATE_HOME/lintor, else ~/.local/state/lintor. It never grows past
// kPortLogLimit: a log that would starts again from its banner, followed by
// a line that says so.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/unique_fd.h"

namespace x75 {

class CSerialThreadStaticstic {
public:
    static constexpr std::uint64_t kStatisticPeriodMs = 5000;
    static constexpr std::size_t kLogBytesPerLine = 16;
    static constexpr std::size_t kLogTxIndent = 51;
    static constexpr std::size_t kLogFlushSize = 16384;
    static constexpr std::uint64_t kPortLogLimit = 8 * 1024 * 1024;

    explicit CSerialThreadStaticstic(platform::Clock& clock);
    virtual ~CSerialThreadStaticstic();
    CSerialThreadStaticstic(const CSerialThreadStaticstic&) = delete;
    CSerialThreadStaticstic& operator=(const CSerialThreadStaticstic&) = delete;

    virtual void IoStatistic() = 0;

    static std::filesystem::path DefaultPortLogFolder();
    // Where the next OpenPortLog creates its file (tests).
    void SetPortLogFolder(const std::filesystem::path& folder);
    std::filesystem::path PortLogPath(int port) const;

    // Closes an open log; with `open` starts "COM_<port>.LOG" afresh. A log
    // that cannot be made, or a name taken by anything but a regular file
    // (a link, a FIFO, a folder), is simply not written; the open never waits.
    void OpenPortLog(bool open, int port);
    // Lines are gathered and written in blocks; FlushPortLog writes what waits.
    void WritePortLog(bool received, const std::uint8_t* data, std::size_t n);
    void FlushPortLog();

protected:
    void CountReceived(std::size_t n);
    void CountWritten(std::size_t n);
    // True once a period has run its length (the caller runs IoStatistic).
    bool StatisticDue() const;
    struct Period {
        std::uint64_t ms, received, written;
    };
    // Ends the current period and starts the next.
    Period TakePeriod();

    platform::Clock& clock_;

private:
    mutable std::mutex statisticLock_;
    std::uint64_t periodStart_;
    std::uint64_t received_ = 0;
    std::uint64_t written_ = 0;

    void FlushLocked();
    void WriteLocked(const char* data, std::size_t n);
    bool RestartLocked();

    mutable std::mutex logLock_;
    std::filesystem::path logFolder_;
    platform::UniqueFd logFd_;
    std::uint64_t logSize_ = 0;
    std::string logBuffer_;
};

}  // namespace x75
