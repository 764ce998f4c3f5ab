/*
 * First-in, first-out lists linked through each buffer's own next pointer; nothing here locks, so
 * callers guard a shared queue themselves.
 */
#include "x75port/runtime/message.h"

namespace x75 {

void queue_init(MsgQueue* q) { *q = MsgQueue{}; }

void queue_put(MsgQueue* q, MessageBuffer* buffer) {
    buffer->next = nullptr;
    if (q->last != nullptr) {
        q->last->next = buffer;
    } else {
        q->first = buffer;
    }
    q->last = buffer;
}

MessageBuffer* queue_get(MsgQueue* q) {
    MessageBuffer* b = q->first;
    if (b == nullptr) return nullptr;
    q->first = b->next;
    // Without this, the next queue_put would link onto a buffer already handed out.
    if (q->first == nullptr) q->last = nullptr;
    b->next = nullptr;
    return b;
}

std::size_t queue_count(const MsgQueue* q) {
    std::size_t n = 0;
    for (const MessageBuffer* b = q->first; b != nullptr; b = b->next) ++n;
    return n;
}

}  // namespace x75
