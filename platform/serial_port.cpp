#include "platform/serial_port.h"

// termios2 (any rate) comes from the kernel's own header; glibc's <termios.h>
// defines a struct of the same name, so this file uses ioctl() alone.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace platform {

namespace {

constexpr int kDrainPollMs = 2;

struct RateCode {
    std::uint32_t baud;
    tcflag_t code;
};

// Rates with a classic constant are set with it, so that programs reading
// the line with the classic interface see them; others need BOTHER.
constexpr RateCode kRateCodes[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

tcflag_t RateCodeFor(std::uint32_t baud) {
    for (const RateCode& r : kRateCodes)
        if (r.baud == baud) return r.code;
    return BOTHER;
}

int Errno() { return errno != 0 ? errno : EIO; }

// A device without control lines or error counters answers with one of these.
bool Unsupported(int error) { return error == ENOTTY || error == EINVAL; }

}  // namespace

std::string SystemErrorText(int error) {
    char text[256];
    return strerror_r(error, text, sizeof text);
}

SerialPort::SerialPort() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& path) {
    Close();
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) return Errno();
    if (!::isatty(fd.Get())) return ENOTTY;
    // TIOCEXCL keeps other users out, but not root: the lock is what counts.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : Errno();
    ::ioctl(fd.Get(), TIOCEXCL);
    fd_ = std::move(fd);
    TakeLineErrors();  // count from now on
    return 0;
}

void SerialPort::Close() {
    if (!fd_.IsOpen()) return;
    ::ioctl(fd_.Get(), TIOCNXCL);
    fd_.Reset();  // releases the lock
}

int SerialPort::ConfigureLine(std::uint32_t baud, ConfigStep* failed) {
    auto fail = [&](ConfigStep step, int error) {
        if (failed != nullptr) *failed = step;
        return error;
    };
    if (failed != nullptr) *failed = ConfigStep::None;
    if (!fd_.IsOpen()) return fail(ConfigStep::ReadState, EBADF);
    if (baud == 0) return fail(ConfigStep::WriteState, EINVAL);  // rate 0 would hang the line up
    termios2 t{};
    if (::ioctl(fd_.Get(), TCGETS2, &t) != 0) return fail(ConfigStep::ReadState, Errno());
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                          IXANY | INPCK | IMAXBEL | IUCLC);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    const tcflag_t rate = RateCodeFor(baud);
    t.c_cflag |= CS8 | CREAD | CLOCAL | rate | (rate << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    // With O_NONBLOCK an empty line reads EAGAIN and a hung-up one reads 0.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::ioctl(fd_.Get(), TCSETS2, &t) != 0) return fail(ConfigStep::WriteState, Errno());
    return 0;
}

int SerialPort::GetRate(std::uint32_t* baud) const {
    termios2 t{};
    if (!fd_.IsOpen()) return EBADF;
    if (::ioctl(fd_.Get(), TCGETS2, &t) != 0) return Errno();
    *baud = t.c_ospeed;
    return 0;
}

int SerialPort::SetControlLines(bool dtr, bool rts) {
    if (!fd_.IsOpen()) return EBADF;
    const int dtrBit = TIOCM_DTR;
    const int rtsBit = TIOCM_RTS;
    for (auto [bit, on] : {std::pair{dtrBit, dtr}, std::pair{rtsBit, rts}}) {
        if (::ioctl(fd_.Get(), on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && !Unsupported(errno)) return Errno();
    }
    return 0;
}

int SerialPort::Purge() {
    if (!fd_.IsOpen()) return EBADF;
    // Output is dropped only while the driver says it holds some: a
    // pseudo-terminal says nothing, and flushing it would take from its far
    // end what that has not read yet, not what waits to be sent.
    int waiting = 0;
    const bool output = ::ioctl(fd_.Get(), TIOCOUTQ, &waiting) != 0 || waiting > 0;
    return ::ioctl(fd_.Get(), TCFLSH, output ? TCIOFLUSH : TCIFLUSH) == 0 ? 0 : Errno();
}

int SerialPort::Drain(std::uint32_t maxMs) {
    if (!fd_.IsOpen()) return EBADF;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    for (;;) {
        int waiting = 0;
        if (::ioctl(fd_.Get(), TIOCOUTQ, &waiting) != 0) return Unsupported(errno) ? 0 : Errno();
        if (waiting <= 0) {
            // The driver's queue is empty; a UART may still be shifting out its last bytes.
            unsigned int status = 0;
            if (::ioctl(fd_.Get(), TIOCSERGETLSR, &status) != 0 || (status & TIOCSER_TEMT) != 0) return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(kDrainPollMs));
    }
}

std::uint32_t SerialPort::TakeLineErrors() {
    serial_icounter_struct counts{};
    if (!fd_.IsOpen() || ::ioctl(fd_.Get(), TIOCGICOUNT, &counts) != 0) return 0;
    const int now[5] = {counts.brk, counts.frame, counts.overrun, counts.parity, counts.buf_overrun};
    const LineError bits[5] = {kBreak, kFraming, kOverrun, kParity, kBufferOverrun};
    std::uint32_t errors = 0;
    for (int i = 0; i < 5; ++i) {
        const auto value = static_cast<std::uint32_t>(now[i]);
        if (value != countedErrors_[i]) errors |= bits[i];
        countedErrors_[i] = value;
    }
    return errors;
}

std::size_t SerialPort::BytesWaiting() const {
    int waiting = 0;
    if (!fd_.IsOpen() || ::ioctl(fd_.Get(), TIOCINQ, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<std::size_t>(waiting);
}

bool SerialPort::WaitWritable(int timeoutMs) const {
    pollfd line{fd_.Get(), POLLOUT, 0};
    return fd_.IsOpen() && ::poll(&line, 1, timeoutMs) > 0 && (line.revents & POLLOUT) != 0;
}

SerialPort::IoResult SerialPort::Read(std::uint8_t* data, std::size_t size) {
    if (!fd_.IsOpen()) return {0, EBADF};
    for (;;) {
        const ssize_t n = ::read(fd_.Get(), data, size);
        if (n > 0) return {static_cast<std::size_t>(n), 0};
        if (n == 0) return {0, size == 0 ? 0 : EIO};  // the line was hung up
        if (errno == EINTR) continue;
        return {0, errno == EWOULDBLOCK ? EAGAIN : Errno()};
    }
}

SerialPort::IoResult SerialPort::Write(const std::uint8_t* data, std::size_t size) {
    if (!fd_.IsOpen()) return {0, EBADF};
    for (;;) {
        const ssize_t n = ::write(fd_.Get(), data, size);
        if (n >= 0) return {static_cast<std::size_t>(n), 0};
        if (errno == EINTR) continue;
        return {0, errno == EWOULDBLOCK ? EAGAIN : Errno()};
    }
}

SerialPort::Readiness SerialPort::Wait(bool watchLine, bool wantWrite, int timeoutMs) {
    pollfd fds[2] = {{wakeFd_.Get(), POLLIN, 0}, {watchLine ? fd_.Get() : -1, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
    Readiness ready;
    int n;
    do {
        n = ::poll(fds, 2, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return ready;
    if (fds[0].revents & POLLIN) {
        std::uint64_t count;
        while (::read(wakeFd_.Get(), &count, sizeof count) > 0) {
        }
        ready.woken = true;
    }
    ready.readable = (fds[1].revents & POLLIN) != 0;
    ready.writable = (fds[1].revents & POLLOUT) != 0;
    ready.hangup = (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return ready;
}

void SerialPort::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_.Get(), &one, sizeof one);
}

}  // namespace platform
