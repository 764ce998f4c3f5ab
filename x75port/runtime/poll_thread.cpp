/*
 * Runs one worker thread that waits on the owner's events and leaves its loop on a stop or when a
 * handler returns 0.
 */
#include "x75port/runtime/poll_thread.h"

namespace x75 {

CPollTrread::~CPollTrread() { Stop(); }

int CPollTrread::Start(std::span<platform::Event* const> handles) {
    Stop();
    handles_.assign(handles.begin(), handles.end());
    // Last, so the index from WaitAny matches the caller's own order for every owner event.
    handles_.push_back(&stopEvent_);
    stopEvent_.ResetEvent();
    stopFlag_.store(false);
    thread_ = std::thread([this] { PollFct(); });
    return 1;
}

int CPollTrread::Stop() {
    if (thread_.joinable()) {
        stopFlag_.store(true);
        stopEvent_.Set();
        WakeForStop();
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // a handler stopping its own thread: it ends when the handler returns
        } else {
            thread_.join();
        }
    }
    handles_.clear();
    return 1;
}

void CPollTrread::PollFct() {
    const std::size_t ownerCount = handles_.size() - 1;
    for (;;) {
        const std::size_t index = platform::Event::WaitAny(handles_);
        // Tested before the index, so a stop wins over an owner event signalled at the same time.
        if (stopFlag_.exchange(false)) break;
        if (index >= ownerCount) break;  // the stop event without the flag
        if (OnEvent(index) == 0) break;
    }
}

}  // namespace x75
