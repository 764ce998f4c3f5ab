#pragma once
// The protocol runtime of one device: a fixed pool of message buffers, a
// queue per protocol instance, a scheduler that lets one thread at a time run
// the instances' handlers, and timer expiries turned into messages.
//
// Scheduling: Run() hands out queued messages lowest instance first. A
// handler that posts to a lower instance sees that message handled before its
// post returns (the nested Run serves only instances below the running one);
// a post to its own or a higher instance only queues, and the outermost Run
// gets to it. A thread that posts while another runs the stack waits at the
// runner lock until that thread has emptied the queues.
//
// The pool never runs dry for the protocol's own needs: a share of it is held
// in reserve for timer expiries and the frames layer 2 makes itself
// (acknowledgements, retransmissions). Ordinary requests (a caller's signal,
// a received frame) get nullptr once only the reserve is left, and fail with
// their own result instead of ending the process.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/format_text.h"
#include "x75port/profile.h"
#include "x75port/runtime/message.h"
#include "x75port/runtime/timer.h"
#include "x75port/runtime/trace_levels.h"

namespace x75 {

enum class BufferUse {
    Ordinary,  // may not touch the reserve
    Reserved,  // timer expiries and frames the protocol makes itself
};

// The payload of an EXPIRY message, from kPayloadData on.
struct ExpiryData {
    TimerKey id;
    TimerKey owner;
    std::int32_t duration;
};

class CWin32Protos : public CTimer {
public:
    using Handler = void (*)(void* object, MessageBuffer* message, void* data);

    static constexpr std::uint32_t kPollLimitMs = 100;
    static constexpr std::size_t kTimerSlots = 10;
    static constexpr std::size_t kReservedBuffers = 24;
    static constexpr std::int32_t kExpiryRetryMs = 10;
    static constexpr std::size_t kPrintfSize = platform::kTraceLineSize;

    explicit CWin32Protos(const Profile& profile = kNewBuild, platform::Clock& clock = platform::Clock::Default());
    ~CWin32Protos() override;

    const Profile& BuildProfile() const { return profile_; }

    void RegisterInstance(std::uint8_t slot, void* object, Handler handler, void* data);

    // A cleared buffer whose sender is the running instance, or nullptr when
    // none is left for that use.
    MessageBuffer* GetBuffer(BufferUse use = BufferUse::Ordinary);
    // Ignored for a buffer that is already free.
    void FreeBuffer(MessageBuffer* buffer);
    std::size_t FreeBufferCount() const;

    void Send(std::uint8_t slot, MessageBuffer* buffer);
    void Run();
    void Post(std::uint8_t slot, MessageBuffer* buffer) {
        Send(slot, buffer);
        Run();
    }
    // Returns every buffer of the queue to the pool.
    void FlushQueue(MsgQueue* queue);

    // The instance whose handler runs on this thread, kNoInstance when none.
    std::uint8_t RunningInstance() const;

    // A trace text at `level`; the device overrides it to deliver texts.
    virtual void Trace(std::uint32_t level, const char* text) {}
    // Whether a text at `level` would reach anyone. Texts are formatted only
    // when it does: the message trace would otherwise cost every frame more
    // than the rest of the stack. The device answers from its trace mask.
    virtual bool WantsTrace(std::uint32_t level) const { return true; }
    // Formats and traces only when the level is wanted.
    void Tracef(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void TraceV(std::uint32_t level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    // How often a timer fired late by its full duration in a build that
    // beeps for it. The library makes no sound: the beep is traced and counted.
    std::uint32_t LateTimerBeeps() const { return lateTimerBeeps_.load(); }

protected:
    // Written for every message just before its handler runs, when the
    // message trace is wanted.
    virtual void TraceMessage(const MessageBuffer& message) {}
    // Posts an EXPIRY message to the instance numbered by `owner`.
    void OnTimer(TimerKey id, TimerKey owner, std::int32_t duration) override;
    void OnLateTimer(const tagTIMER_FIELD& slot, std::uint64_t lateMs) override;

private:
    struct InstanceSlotState {
        Handler handler = nullptr;
        void* object = nullptr;
        void* data = nullptr;
        MsgQueue queue;
    };

    void MarkFree(MessageBuffer* b);
    // The first message queued for the lowest instance below the running
    // one; nullptr when none waits.
    MessageBuffer* TakeNext();

    const Profile& profile_;
    std::unique_ptr<MessageBuffer[]> pool_;
    mutable std::mutex poolLock_;
    MsgQueue freeList_;
    std::size_t freeCount_ = 0;

    mutable std::mutex queueLock_;
    InstanceSlotState slots_[kInstanceSlots];
    // Bit n set while slot n's queue holds a message (changed under queueLock_):
    // the scheduler finds nothing to do without taking the lock.
    std::atomic<std::uint32_t> waitingSlots_{0};

    std::mutex runnerLock_;
    std::atomic<std::thread::id> runnerThread_{};  // the holder of runnerLock_
    std::atomic<std::uint8_t> running_{kNoInstance};
    std::atomic<std::uint32_t> lateTimerBeeps_{0};
};

}  // namespace x75
