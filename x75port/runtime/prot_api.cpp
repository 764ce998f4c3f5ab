/*
 * Forwards each call to the runtime passed as rt and keeps no state of its own, so locking and
 * buffer ownership follow the runtime's rules.
 */
#include "x75port/runtime/prot_api.h"

#include <cstdarg>

namespace x75 {

void prot_send(CWin32Protos* rt, std::uint8_t slot, MessageBuffer* buffer, bool run) {
    if (run) {
        rt->Post(slot, buffer);
    } else {
        rt->Send(slot, buffer);
    }
}

// May use the pool down to its last buffer, and returns nullptr only when none is left at all.
MessageBuffer* prot_get_buffer(CWin32Protos* rt) { return rt->GetBuffer(BufferUse::Reserved); }

void prot_free_buffer(CWin32Protos* rt, MessageBuffer* buffer) { rt->FreeBuffer(buffer); }

int timer_start(CWin32Protos* rt, TimerKey id, std::int32_t value, char unit, TimerKey owner) {
    return rt->SetTimer(id, value, unit, owner);
}

int timer_stop(CWin32Protos* rt, TimerKey id, TimerKey owner) { return rt->KillTimer(id, owner); }

int timer_restart(CWin32Protos* rt, TimerKey id, std::int32_t value, char unit, TimerKey owner) {
    return rt->RestartTimer(id, value, unit, owner);
}

int timer_switch(CWin32Protos* rt, TimerKey stopId, TimerKey startId, std::int32_t value, char unit, TimerKey owner) {
    return rt->SwitchTimer(stopId, startId, value, unit, owner);
}

void prot_printf(CWin32Protos* rt, const char* format, ...) {
    va_list args;
    va_start(args, format);
    rt->TraceV(kTraceMessages, format, args);
    va_end(args);
}

// The buffers go back under the pool lock, but the queue itself is not locked: no other thread may
// use it meanwhile.
void queue_flush(CWin32Protos* rt, MsgQueue* queue) { rt->FlushQueue(queue); }

}  // namespace x75
