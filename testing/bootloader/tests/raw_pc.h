#pragma once
// The PC's end of the line for the emulator's own tests: the slave device,
// opened raw, at a rate the test sets; frames built here by hand.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bootemu_test {

using Bytes = std::vector<std::uint8_t>;

class RawPc {
public:
    explicit RawPc(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        SetRate(B9600);
    }
    ~RawPc() { ::close(fd_); }

    void SetRate(speed_t speed) {
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(fd_, TCSANOW, &t);
    }
    void Send(const Bytes& b) { (void)!::write(fd_, b.data(), b.size()); }
    void Frame(std::uint8_t command, std::uint16_t a1, std::uint16_t a2) {
        Bytes f{0x33, command, std::uint8_t(a1), std::uint8_t(a1 >> 8), std::uint8_t(a2), std::uint8_t(a2 >> 8)};
        std::uint8_t sum = 0;
        for (std::size_t i = 1; i < f.size(); ++i) sum = std::uint8_t(sum + f[i]);
        f.push_back(std::uint8_t(-sum));
        Send(f);
    }
    // Reads until `count` bytes came or `ms` passed.
    Bytes Read(std::size_t count, int ms = 2000) {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 5);
            std::uint8_t buf[4096];
            const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    void Drain() { Read(1 << 20, 30); }

private:
    int fd_;
};

inline std::uint8_t Check(const Bytes& b) {
    std::uint8_t sum = 0;
    for (auto x : b) sum = std::uint8_t(sum + x);
    return std::uint8_t(-sum);
}

}  // namespace bootemu_test
