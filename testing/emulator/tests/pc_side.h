#pragma once
// A few lines of the PC's role, from raw bytes, for the emulator's own tests:
// opens the slave at a rate, reads the tester's serial frames, answers its
// SABME, acknowledges and sends I frames. Nothing of the suite's PC code.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "testing/x75peer/serial_framer.h"

namespace emulator::test {

using Bytes = std::vector<std::uint8_t>;

namespace x75 {
constexpr std::uint8_t kTesterCommand = 0x01;  // the tester's commands, our responses
constexpr std::uint8_t kPcCommand = 0x03;      // our commands, the tester's responses
constexpr std::uint8_t kSabmeP = 0x7F, kUaF = 0x73, kDiscP = 0x53, kDmF = 0x1F, kFrmr = 0x87;
constexpr std::uint8_t kRr = 0x01, kRnr = 0x05, kRej = 0x09;
constexpr std::uint8_t kPollFinal = 0x01;  // in the N(R) octet of an S frame
}  // namespace x75

class PcSide {
public:
    explicit PcSide(const std::string& path, std::uint32_t baud = 19200) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open " + path);
        SetBaud(baud);
    }
    ~PcSide() { ::close(fd_); }

    void SetBaud(std::uint32_t baud) {
        termios2 t{};
        ::ioctl(fd_, TCGETS2, &t);
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        t.c_cflag = static_cast<tcflag_t>(BOTHER | (BOTHER << IBSHIFT) | CS8 | CREAD | CLOCAL);
        t.c_ispeed = t.c_ospeed = baud;
        ::ioctl(fd_, TCSETS2, &t);
    }

    void Write(const Bytes& bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }
    void WriteFrame(const Bytes& x75frame) { Write(encoder_.Encode(x75frame)); }

    // Raw bytes until the line is quiet for `quietMs`.
    Bytes ReadRaw(int quietMs) {
        Bytes got;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0 || (p.revents & POLLIN) == 0) return got;
            std::uint8_t chunk[512];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return got;
            got.insert(got.end(), chunk, chunk + n);
        }
    }

    // The next X.75 frame from the tester.
    std::optional<Bytes> ReadFrame(int timeoutMs = 2000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (frames_.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            if ((p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0) return std::nullopt;
            std::uint8_t chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) decoder_.Feed(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(n)));
        }
        Bytes f = std::move(frames_.front());
        frames_.pop_front();
        return f;
    }

    // Waits for the tester's SABME and answers UA.
    bool Establish(int timeoutMs = 3000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            auto f = ReadFrame(timeoutMs);
            if (f && *f == Bytes{x75::kTesterCommand, x75::kSabmeP}) {
                WriteFrame({x75::kTesterCommand, x75::kUaF});
                vs_ = vr_ = 0;
                return true;
            }
        }
        return false;
    }

    // The next I frame's information field, acknowledged with an RR response.
    // A poll on the way (the tester's T1 ran out) is answered with RR F=1, as
    // a PC's link does, or the tester would send nothing more.
    std::optional<Bytes> ReadSignal(int timeoutMs = 2000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            auto f = ReadFrame(timeoutMs);
            if (!f) return std::nullopt;
            if (IsPoll(*f)) {
                WriteFrame({x75::kTesterCommand, x75::kRr, static_cast<std::uint8_t>((vr_ << 1) | x75::kPollFinal)});
                continue;
            }
            if (f->size() >= 3 && (*f)[0] == x75::kTesterCommand && ((*f)[1] & 1) == 0) {
                vr_ = static_cast<std::uint8_t>((((*f)[1] >> 1) + 1) % 128);
                WriteFrame({x75::kTesterCommand, x75::kRr, static_cast<std::uint8_t>(vr_ << 1)});
                return Bytes(f->begin() + 3, f->end());
            }
        }
        return std::nullopt;
    }

    void SendSignal(std::uint8_t code, const Bytes& data) {
        Bytes f{x75::kPcCommand, static_cast<std::uint8_t>(vs_ << 1), static_cast<std::uint8_t>(vr_ << 1), code};
        f.insert(f.end(), data.begin(), data.end());
        vs_ = static_cast<std::uint8_t>((vs_ + 1) % 128);
        WriteFrame(f);
    }

    std::size_t FramingErrors() const { return decoder_.Errors(); }
    int Fd() const { return fd_; }

private:
    // A supervisory command of the tester's with the P bit set.
    static bool IsPoll(const Bytes& f) {
        return f.size() == 3 && f[0] == x75::kTesterCommand && (f[1] & 0x03) == 0x01 && (f[2] & x75::kPollFinal) != 0;
    }

    int fd_ = -1;
    peer::SerialEncoder encoder_;
    std::deque<Bytes> frames_;
    peer::SerialDecoder decoder_{[this](peer::SerialFrameIn&& f) { frames_.push_back(std::move(f.payload)); }};
    std::uint8_t vs_ = 0, vr_ = 0;
};

}  // namespace emulator::test
