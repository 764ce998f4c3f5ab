#pragma once
// A worker thread that waits on a set of the owner's events and hands each
// signalled one to a virtual operation, with a cooperative stop: Stop() sets
// a flag, wakes the thread and joins it. Nothing is suspended or killed.
//
// Start the thread only once the derived object is fully built, and stop it
// in the most-derived destructor before anything the handlers use is gone.
#include <atomic>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "platform/event.h"

namespace x75 {

class CPollTrread {
public:
    CPollTrread() = default;
    CPollTrread(const CPollTrread&) = delete;
    CPollTrread& operator=(const CPollTrread&) = delete;
    virtual ~CPollTrread();

    // Stops a running thread, then starts a new one waiting on `handles`
    // (which the caller keeps alive until Stop). Returns 1.
    int Start(std::span<platform::Event* const> handles);
    // Returns 1; a second call finds no thread and returns 1 as well.
    int Stop();

    bool IsRunning() const { return thread_.joinable(); }

protected:
    // Called for signalled owner handle `index`; 0 ends the thread.
    virtual int OnEvent(std::size_t index) { return 1; }

    // Called by Stop() once the stop is flagged: a handler that sleeps on an
    // event of its own sets it here so that the stop is seen at once.
    virtual void WakeForStop() {}

private:
    void PollFct();

    std::thread thread_;
    std::vector<platform::Event*> handles_;  // owner handles, then stopEvent_
    platform::Event stopEvent_{platform::Event::Reset::Manual};
    std::atomic<bool> stopFlag_{false};
};

}  // namespace x75
