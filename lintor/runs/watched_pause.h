#pragma once
// The page runs' pause before their next request, in milliseconds, read and
// set as a number. It says when a pause begins, so that the main window's
// timer that counts it down runs only while there is one.
#include <functional>

namespace lintor {

// The pause after a request that passed, and after one that failed (the
// tester clears down before the next request).
inline constexpr int kPauseAfterPassMs = 100;
inline constexpr int kPauseAfterFailMs = 10000;

class WatchedPause {
public:
    WatchedPause& operator=(int ms) {
        ms_ = ms;
        if (ms_ > 0 && begun) begun();
        return *this;
    }
    operator int() const { return ms_; }

    // Called each time a positive pause is set.
    std::function<void()> begun;

private:
    int ms_ = 0;
};

}  // namespace lintor
