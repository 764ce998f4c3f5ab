/*
 * Builds both ends of a serial line out of a pseudo-terminal and gives tests the scratch folders
 * and device lock they need around it. Bytes the test writes to the non-blocking master come out
 * at the slave, whose path the code under test opens, and answers come back through timed reads.
 * The pair may keep its own slave descriptor, which filling the line and counting bytes at the
 * slave depend on. Folder objects undo their work when destroyed, so they must outlive the code
 * that uses them.
 */
#include "testing/pty/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace testing_pty {

namespace {

constexpr int kEioRetryMs = 5;

// Without raw mode the terminal layer would echo bytes, translate line ends and hold input back
// until a line is complete, which would spoil binary traffic.
void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// Rounds down to whole milliseconds, so 0.9 ms left counts as 0. The result is not negative, since
// poll() would take a negative wait as endless.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyPair::PtyPair(bool holdSlave) {
    master_.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.IsOpen() || grantpt(master_.Get()) != 0 || unlockpt(master_.Get()) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (ptsname_r(master_.Get(), name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
    slavePath_ = name;
    // Opened even when the pair will not keep it, because raw mode is set through this descriptor.
    // It can be opened only after grantpt and unlockpt.
    platform::UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.IsOpen()) throw std::runtime_error("cannot open the pseudo-terminal slave");
    MakeRaw(slave.Get());
    if (holdSlave) slave_ = std::move(slave);
    ::fcntl(master_.Get(), F_SETFL, ::fcntl(master_.Get(), F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    ReleaseSlave();
    CloseMaster();
}

void PtyPair::ReleaseSlave() { slave_.Reset(); }

void PtyPair::CloseMaster() { master_.Reset(); }

// With room for 1300 bytes the writes take 512, 512 and 276, the next one fails with EAGAIN, and
// 1300 is returned. The zeros stay on the line ahead of whatever is written later, and the held
// descriptor stays non-blocking.
std::size_t PtyPair::FillTowardMaster() {
    if (!slave_.IsOpen()) return 0;
    ::fcntl(slave_.Get(), F_SETFL, ::fcntl(slave_.Get(), F_GETFL) | O_NONBLOCK);
    constexpr std::size_t kChunk = 512;
    const std::vector<std::uint8_t> filler(kChunk, 0);
    std::size_t taken = 0;
    for (;;) {
        const ssize_t n = ::write(slave_.Get(), filler.data(), filler.size());
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return taken;
        }
    }
}

// Has no time limit: it returns once the line has taken every byte, so more than the line can hold
// needs someone reading the slave.
void PtyPair::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_.Get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("pseudo-terminal write failed");
        } else {
            pollfd p{master_.Get(), POLLOUT, 0};
            ::poll(&p, 1, kEioRetryMs);
        }
    }
}

// The deadline is checked only when a read brings nothing, so a timeout of 0 still collects what
// is already waiting. On timeout the result is shorter than `count`.
std::vector<std::uint8_t> PtyPair::Read(std::size_t count, int timeoutMs) {
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
        std::uint8_t chunk[4096];
        // Never asks for more than is missing, so later bytes stay for the next call: for 5000 the
        // first read asks for 4096, and if that comes whole, the next for 904.
        const ssize_t n = ::read(master_.Get(), chunk, std::min(sizeof chunk, count - got.size()));
        if (n > 0) {
            got.insert(got.end(), chunk, chunk + n);
            continue;
        }
        const int left = RemainingMs(deadline);
        if (left == 0) break;
        // Sleeps instead of polling, because poll() reports a hang-up at once and the loop would
        // spin.
        if (n < 0 && errno == EIO) {  // no slave open at the moment
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kEioRetryMs)));
            continue;
        }
        pollfd p{master_.Get(), POLLIN, 0};
        ::poll(&p, 1, std::min(left, kEioRetryMs * 10));
    }
    return got;
}

namespace {
std::size_t BytesToRead(int fd) {
    int n = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}
}  // namespace

// Gives 0 when the pair holds no slave, whatever is on the line.
std::size_t PtyPair::WaitingAtSlave() const { return BytesToRead(slave_.Get()); }
std::size_t PtyPair::WaitingAtMaster() const { return BytesToRead(master_.Get()); }

std::uint32_t PtyPair::SlaveBaud() const {
    termios t{};
    // The master reads the slave's settings.
    if (tcgetattr(master_.Get(), &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        // Any other rate gives 0, the same as a failed query.
        default: return 0;
    }
}

PortMapFolder::PortMapFolder() {
    char pattern[] = "/tmp/lintor-ports-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
    // A variable set to an empty text is not the same as an unset one, so the flag is kept beside
    // the value.
    if (const char* old = getenv("LINTOR_PORTS")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("LINTOR_PORTS", path_.c_str(), 1);
}

PortMapFolder::~PortMapFolder() {
    if (hadPrevious_) {
        setenv("LINTOR_PORTS", previous_.c_str(), 1);
    } else {
        unsetenv("LINTOR_PORTS");
    }
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void PortMapFolder::Map(int port, const std::string& target) {
    const std::filesystem::path link = path_ / ("COM" + std::to_string(port));
    // Creating a link over an existing one fails, so the old one goes first; removing a missing
    // link is no error.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/lintor-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Neither the open nor the lock waits: a missing device or a lock held elsewhere just leaves
// Held() false. The lock belongs to this open descriptor, so it also shuts out another open of the
// device within the same process.
LockHolder::LockHolder(const std::string& path) {
    fd_.Reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    held_ = fd_.IsOpen() && ::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace testing_pty
