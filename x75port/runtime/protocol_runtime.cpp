/*
 * Moves message buffers in a circle: GetBuffer takes one from the free list, Send queues it at an
 * instance, Run passes it to that instance's handler, and FreeBuffer puts it back. Timer expiries
 * enter the same path through OnTimer. The pool lock guards the free list and its count, the queue
 * lock guards the instance queues and their waiting bits, and neither is held while a handler
 * runs, so handlers may take, send and free buffers.
 */
#include "x75port/runtime/protocol_runtime.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace x75 {

namespace {
constexpr std::uint32_t SlotBit(std::uint32_t slot) { return 1u << slot; }
}  // namespace

CWin32Protos::CWin32Protos(const Profile& profile, platform::Clock& clock)
    : CTimer(kPollLimitMs, kTimerSlots, clock),
      profile_(profile),
      pool_(std::make_unique<MessageBuffer[]>(profile.messagePoolBuffers)) {
    for (std::size_t i = 0; i < profile.messagePoolBuffers; ++i) {
        MessageBuffer* b = &pool_[i];
        b->capacity = static_cast<std::uint16_t>(profile.messagePayload);
        MarkFree(b);
        queue_put(&freeList_, b);
    }
    freeCount_ = profile.messagePoolBuffers;
}

// The timer thread must end here, while the pool and queues that OnTimer uses still exist.
CWin32Protos::~CWin32Protos() { StopTimerThread(); }

void CWin32Protos::RegisterInstance(std::uint8_t slot, void* object, Handler handler, void* data) {
    if (slot >= kInstanceSlots) return;
    std::lock_guard lock(queueLock_);
    slots_[slot].handler = handler;
    slots_[slot].object = object;
    slots_[slot].data = data;
    queue_init(&slots_[slot].queue);
    waitingSlots_.fetch_and(~SlotBit(slot));
}

void CWin32Protos::MarkFree(MessageBuffer* b) {
    b->destination = b->sender = b->handler = kFreeMark;
    b->next = nullptr;
}

// The thread check matters because running_ is shared: a thread outside the stack would otherwise
// take another thread's handler for its own.
std::uint8_t CWin32Protos::RunningInstance() const {
    return runnerThread_.load() == std::this_thread::get_id() ? running_.load() : kNoInstance;
}

MessageBuffer* CWin32Protos::GetBuffer(BufferUse use) {
    const std::uint8_t running = RunningInstance();
    std::lock_guard lock(poolLock_);
    // With 24 buffers free, an ordinary request fails while a reserved one still succeeds; a pool
    // of 100 thus gives ordinary requests at most 76.
    const std::size_t keep = use == BufferUse::Ordinary ? kReservedBuffers : 0;
    if (freeCount_ <= keep) return nullptr;
    MessageBuffer* b = queue_get(&freeList_);
    --freeCount_;
    b->destination = kFreeMark;
    // Either value differs from kFreeMark, so IsFree() is false from here on and FreeBuffer will
    // accept the buffer.
    b->sender = running == kNoInstance ? kSenderOutside : running;
    b->handler = kFreeMark;
    b->code = 0;
    b->msgClass = 0;
    b->length = 0;
    // Clears only the four bytes before kPayloadData; the data area keeps what its last user left,
    // so read no further than length.
    std::memset(b->payload, 0, kPayloadData);
    return b;
}

void CWin32Protos::FreeBuffer(MessageBuffer* buffer) {
    if (buffer == nullptr) return;
    std::lock_guard lock(poolLock_);
    // Queuing a free buffer again would corrupt the list and let two users get the same buffer.
    if (buffer->IsFree()) return;
    MarkFree(buffer);
    queue_put(&freeList_, buffer);
    ++freeCount_;
}

std::size_t CWin32Protos::FreeBufferCount() const {
    std::lock_guard lock(poolLock_);
    return freeCount_;
}

void CWin32Protos::FlushQueue(MsgQueue* queue) {
    while (MessageBuffer* b = queue_get(queue)) FreeBuffer(b);
}

// Takes over the buffer in every case: one for a slot out of range goes straight back to the pool.
void CWin32Protos::Send(std::uint8_t slot, MessageBuffer* buffer) {
    if (buffer == nullptr) return;
    if (slot >= kInstanceSlots) {
        FreeBuffer(buffer);
        return;
    }
    buffer->destination = slot;
    std::lock_guard lock(queueLock_);
    queue_put(&slots_[slot].queue, buffer);
    waitingSlots_.fetch_or(SlotBit(slot));
}

void CWin32Protos::Run() {
    // A handler that posts runs the stack again on the thread that holds the
    // runner lock already: only the outermost Run takes it.
    const bool outermost = runnerThread_.load() != std::this_thread::get_id();
    std::unique_lock runner(runnerLock_, std::defer_lock);
    if (outermost) {
        runner.lock();
        runnerThread_.store(std::this_thread::get_id());
    }
    // Lowest waiting instance first, after every message.
    while (MessageBuffer* message = TakeNext()) {
        const std::uint8_t slot = message->destination;
        InstanceSlotState* state = &slots_[slot];
        if (state->handler == nullptr) {
            FreeBuffer(message);  // nobody would ever take it back
            continue;
        }
        // While this handler runs, running_ limits a nested Run to lower slots; the previous value
        // is put back afterwards for the Run further out.
        const std::uint8_t previous = running_.exchange(slot);
        if (WantsTrace(kTraceMessages)) TraceMessage(*message);
        message->handler = slot;
        // The handler now owns the message and must free it or pass it on, as Run does not touch
        // it again.
        state->handler(state->object, message, state->data);
        running_.store(previous);
    }
    // Cleared while runnerLock_ is still held, so it cannot wipe the id of the next thread to take
    // the lock.
    if (outermost) runnerThread_.store(std::thread::id{});
}

MessageBuffer* CWin32Protos::TakeNext() {
    const std::uint32_t below = std::min<std::uint32_t>(running_.load(), kInstanceSlots);
    // A mask of the slots below the running one: for slot 2 it is (1 << 2) - 1 = 3, slots 0 and 1.
    // With no handler running, 240 is cut to 6 and the mask is 63, all six slots.
    const std::uint32_t eligible = SlotBit(below) - 1;
    if ((waitingSlots_.load() & eligible) == 0) return nullptr;
    std::lock_guard lock(queueLock_);
    // Read again under the lock, since the first look was made without it and the bits may have
    // changed.
    const std::uint32_t ready = waitingSlots_.load() & eligible;
    if (ready == 0) return nullptr;
    const int slot = std::countr_zero(ready);
    MsgQueue& queue = slots_[slot].queue;
    MessageBuffer* message = queue_get(&queue);
    if (queue.first == nullptr) waitingSlots_.fetch_and(~SlotBit(slot));
    return message;
}

void CWin32Protos::OnLateTimer(const tagTIMER_FIELD& slot, std::uint64_t lateMs) {
    if (!profile_.beepOnLateTimer || !LateByFullDuration(lateMs, slot.duration)) return;
    lateTimerBeeps_.fetch_add(1);
    Tracef(kTraceAlways, "Beep: timer 0x%lX of %d ms fired %llu ms late\n", static_cast<unsigned long>(slot.id),
           static_cast<int>(slot.duration), static_cast<unsigned long long>(lateMs));
}

void CWin32Protos::OnTimer(TimerKey id, TimerKey owner, std::int32_t duration) {
    if (owner < 0 || owner >= kInstanceSlots) return;
    MessageBuffer* b = GetBuffer(BufferUse::Reserved);
    if (b == nullptr) {
        // Never lose an expiry: try again shortly, once buffers have come back.
        Tracef(kTraceAlways, "Message pool empty: expiry of timer 0x%lX delayed\n", static_cast<unsigned long>(id));
        SetTimer(id, kExpiryRetryMs, 'm', owner);
        return;
    }
    b->code = MSG_EXPIRY;
    b->msgClass = kClassTimer;
    // Copied bytewise, as the payload is a plain byte array that need not be aligned for
    // ExpiryData.
    const ExpiryData expiry{id, owner, duration};
    std::memcpy(b->payload + kPayloadData, &expiry, sizeof expiry);
    b->length = static_cast<std::uint16_t>(kPayloadData + sizeof expiry);
    Post(static_cast<std::uint8_t>(owner), b);
}

void CWin32Protos::Tracef(std::uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(level, format, args);
    va_end(args);
}

void CWin32Protos::TraceV(std::uint32_t level, const char* format, va_list args) {
    if (!WantsTrace(level)) return;
    Trace(level, platform::FormatTextV(kPrintfSize, format, args).c_str());
}

}  // namespace x75
