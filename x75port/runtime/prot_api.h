#pragma once
// The plain functions through which the C-style layer-2 engine reaches the
// runtime. The engine's own frames take buffers from the reserve, so
// acknowledgements and retransmissions never fail for want of a buffer.
#include <cstdint>

#include "x75port/runtime/protocol_runtime.h"

namespace x75 {

// Post when `run` is set, else only queue.
void prot_send(CWin32Protos* rt, std::uint8_t slot, MessageBuffer* buffer, bool run);
MessageBuffer* prot_get_buffer(CWin32Protos* rt);
void prot_free_buffer(CWin32Protos* rt, MessageBuffer* buffer);
// `unit` 's' for seconds, anything else for milliseconds. 1 when set, 0 when the table is full.
int timer_start(CWin32Protos* rt, TimerKey id, std::int32_t value, char unit, TimerKey owner);
int timer_stop(CWin32Protos* rt, TimerKey id, TimerKey owner);
// timer_stop, then timer_start.
int timer_restart(CWin32Protos* rt, TimerKey id, std::int32_t value, char unit, TimerKey owner);
// timer_stop of `stopId`, then timer_restart of `startId`.
int timer_switch(CWin32Protos* rt, TimerKey stopId, TimerKey startId, std::int32_t value, char unit, TimerKey owner);
// Formats into 512 bytes and traces at the message level, when that level is wanted.
void prot_printf(CWin32Protos* rt, const char* format, ...) __attribute__((format(printf, 2, 3)));
void queue_flush(CWin32Protos* rt, MsgQueue* queue);

}  // namespace x75
