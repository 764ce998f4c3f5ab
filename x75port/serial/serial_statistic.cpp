/*
 * Counts the bytes of one port for the I/O statistic and keeps its hex dump log. Dump lines gather
 * in one buffer, and each path to the file goes through FlushLocked, which starts the log again
 * when the waiting text would pass the limit. Counters and log have a mutex each, so a slow disk
 * does not hold up counting. Neither mutex is recursive: the methods ending in Locked expect the
 * log lock to be held already.
 */
#include "x75port/serial/serial_statistic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/regular_file.h"
#include "platform/user_folders.h"

namespace x75 {

namespace {

constexpr char kLogBanner[] =
    "KelmorCom port log file\n"
    "\tCSerialThread serial communication\n"
    "History :\n"
    "Rx - Bytes processed from protocol instance(serial driver can contain more bytes).\n"
    "Tx - Bytes whitch protocol instance sends to serial port driver.\n"
    "------------------------RX-------------------------|------------------------TX-------------------------\n";

// After the banner of a log that reached its limit.
constexpr char kRestartLine[] = "The log reached its limit of %llu bytes and starts again here.\n";

constexpr mode_t kLogFolderMode = 0700;
constexpr mode_t kLogFileMode = 0600;

// write() may take less than asked, so the loop goes on from where it stopped. On an error the
// rest is dropped and the caller is not told.
void WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done <= 0) return;
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

}  // namespace

CSerialThreadStaticstic::CSerialThreadStaticstic(platform::Clock& clock)
    : clock_(clock), periodStart_(clock.NowMs()), logFolder_(DefaultPortLogFolder()) {}

// Closing through OpenPortLog writes out the lines that still wait.
CSerialThreadStaticstic::~CSerialThreadStaticstic() { OpenPortLog(false, 0); }

std::filesystem::path CSerialThreadStaticstic::DefaultPortLogFolder() {
    return platform::ProgramFolder(platform::UserFolder::State).value_or(std::filesystem::path());
}

void CSerialThreadStaticstic::SetPortLogFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(logLock_);
    logFolder_ = folder;
}

std::filesystem::path CSerialThreadStaticstic::PortLogPath(int port) const {
    std::lock_guard lock(logLock_);
    return logFolder_ / ("COM_" + std::to_string(port) + ".LOG");
}

void CSerialThreadStaticstic::OpenPortLog(bool open, int port) {
    // PortLogPath takes the log lock itself, so the path must be made before the lock below.
    const std::filesystem::path path = open ? PortLogPath(port) : std::filesystem::path();
    std::lock_guard lock(logLock_);
    if (logFd_.IsOpen()) {
        FlushLocked();
        logFd_.Reset();
    }
    if (!open || logFolder_.empty()) return;  // no folder known: no log
    std::error_code ec;
    // The umask may narrow the mode of a new folder, so chmod sets it outright. A folder that was
    // there before keeps its mode.
    if (std::filesystem::create_directories(logFolder_, ec)) ::chmod(logFolder_.c_str(), kLogFolderMode);
    // Never through a link: the name is fixed, so a planted link must not
    // redirect it. The caller may hold the device link's global lock, so a
    // FIFO in its place must not make the open wait.
    logFd_.Reset(platform::CreateRegularFileForWrite(path.string(), {.followLinks = false, .newFileMode = kLogFileMode}));
    logSize_ = 0;
    if (logFd_.IsOpen()) WriteLocked(kLogBanner, sizeof kLogBanner - 1);
}

void CSerialThreadStaticstic::WritePortLog(bool received, const std::uint8_t* data, std::size_t n) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr std::size_t kHexCell = 3;  // two digits and a space
    std::lock_guard lock(logLock_);
    if (!logFd_.IsOpen() || n == 0) return;
    // A line at a time: the log takes every byte of every frame.
    char line[kLogTxIndent + 1 + kLogBytesPerLine * kHexCell + 1];
    for (std::size_t i = 0; i < n; i += kLogBytesPerLine) {
        std::size_t at = 0;
        // A full received line takes 16 * 3 = 48 columns and so stays left of the bar, which sent
        // lines carry after 51 spaces.
        if (!received) {
            std::memset(line, ' ', kLogTxIndent);
            at = kLogTxIndent;
            line[at++] = '|';
        }
        for (std::size_t j = i; j < std::min(n, i + kLogBytesPerLine); ++j) {
            line[at++] = kHex[data[j] >> 4];
            line[at++] = kHex[data[j] & 0xF];
            line[at++] = ' ';
        }
        line[at++] = '\n';
        logBuffer_.append(line, at);
        if (logBuffer_.size() >= kLogFlushSize) FlushLocked();
    }
}

void CSerialThreadStaticstic::FlushPortLog() {
    std::lock_guard lock(logLock_);
    FlushLocked();
}

void CSerialThreadStaticstic::FlushLocked() {
    // With 8380000 bytes written and 16384 waiting, the sum 8396384 passes the limit of 8388608,
    // so the log restarts first.
    if (logFd_.IsOpen() && !logBuffer_.empty()) {
        // A log that cannot start again stops rather than pass its limit.
        if (logSize_ + logBuffer_.size() <= kPortLogLimit || RestartLocked())
            WriteLocked(logBuffer_.data(), logBuffer_.size());
    }
    // Cleared even when nothing was written, so a stopped log does not pile up text.
    logBuffer_.clear();
}

void CSerialThreadStaticstic::WriteLocked(const char* data, std::size_t n) {
    WriteAll(logFd_.Get(), data, n);
    logSize_ += n;
}

bool CSerialThreadStaticstic::RestartLocked() {
    // Truncating leaves the file offset where it was; without the seek the next write would leave
    // a gap of zeros in front.
    if (::ftruncate(logFd_.Get(), 0) != 0 || ::lseek(logFd_.Get(), 0, SEEK_SET) != 0) {
        logFd_.Reset();
        return false;
    }
    logSize_ = 0;
    WriteLocked(kLogBanner, sizeof kLogBanner - 1);
    // The four characters of %llu and the 19 of digits10 leave room for the 20 digits a 64-bit
    // value can have.
    char line[sizeof kRestartLine + std::numeric_limits<unsigned long long>::digits10];
    const int n = std::snprintf(line, sizeof line, kRestartLine, static_cast<unsigned long long>(kPortLogLimit));
    if (n > 0) WriteLocked(line, static_cast<std::size_t>(n));
    return true;
}

void CSerialThreadStaticstic::CountReceived(std::size_t n) {
    std::lock_guard lock(statisticLock_);
    received_ += n;
}

void CSerialThreadStaticstic::CountWritten(std::size_t n) {
    std::lock_guard lock(statisticLock_);
    written_ += n;
}

bool CSerialThreadStaticstic::StatisticDue() const {
    std::lock_guard lock(statisticLock_);
    const std::uint64_t now = clock_.NowMs();
    // The distance is taken either way round, so a clock set back gives no huge unsigned value:
    // start 10000 and now 4000 make 6000.
    const std::uint64_t period = now > periodStart_ ? now - periodStart_ : periodStart_ - now;
    return period >= kStatisticPeriodMs;
}

CSerialThreadStaticstic::Period CSerialThreadStaticstic::TakePeriod() {
    // Reading and clearing under one lock puts each counted byte into exactly one period.
    std::lock_guard lock(statisticLock_);
    const std::uint64_t now = clock_.NowMs();
    const Period p{now > periodStart_ ? now - periodStart_ : periodStart_ - now, received_, written_};
    received_ = written_ = 0;
    periodStart_ = now;
    return p;
}

}  // namespace x75
