#pragma once
// A file descriptor with one owner: closed exactly once, when its owner goes
// or is given another one. Moves hand the descriptor on; copies do not exist.
#include <unistd.h>

#include <utility>

namespace platform {

class UniqueFd {
public:
    static constexpr int kNone = -1;

    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, kNone); }

    // Closes the one held (if any) and keeps `fd` instead.
    void Reset(int fd = kNone) {
        const int old = std::exchange(fd_, fd);
        if (old >= 0 && old != fd) ::close(old);
    }

    // Closes now and returns what close() returned (0 when nothing was open),
    // for callers that must know whether the last write reached the file.
    int Close() {
        const int old = Release();
        return old >= 0 ? ::close(old) : 0;
    }

private:
    int fd_ = kNone;
};

}  // namespace platform
