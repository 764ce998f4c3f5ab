// Layer 2's entry from the runtime: dispatch, configuration and the replay of
// deferred messages after a change of state.
#include "x75port/l2/baud_rate_table.h"
#include "x75port/l2/l2.h"
#include "x75port/runtime/prot_api.h"

namespace x75 {

namespace {

// Settles who owns the buffer: a handler that queues the message or passes it on sets `kept`,
// otherwise it is freed here. The flag is cleared for each message, so one handler's claim cannot
// leak the next buffer.
void Dispatch(L2Context* l2, MessageBuffer* message) {
    l2->kept = false;
    switch (message->code) {
    case MSG_EXPIRY:
        l2_timer_expiry(l2, message);
        break;
    case MSG_CONFIGURE:
        l2_configure(l2, message);
        break;
    default:
        l2_state_machine(l2, message);
        break;
    }
    if (!l2->kept) prot_free_buffer(l2->runtime, message);
}

}  // namespace

void l2_init(L2Context* l2, CWin32Protos* runtime, const Profile& profile) {
    *l2 = L2Context{};
    // Both instances hold kFreeMark until l2_configure fills them in.
    l2->lower_instance = kFreeMark;
    l2->upper_instance = kFreeMark;
    l2->runtime = runtime;
    // Only the address is stored, so the profile must outlive the context.
    l2->profile = &profile;
    l2->state = L2_RELEASED;
    l2->previous_state = L2_RELEASED;
    l2->k = L2_INIT_K;
    l2->t200 = L2_INIT_T200_S;
    l2->t203 = L2_INIT_T203_S;
    l2->ack_delay = L2_INIT_ACK_DELAY_MS;
    l2->queue_limit = L2_INIT_QUEUE_LIMIT;
    l2->release_pending = true;
    queue_init(&l2->unacked_queue);
    queue_init(&l2->i_queue);
    queue_init(&l2->reorder_queue);
    queue_init(&l2->deferred_queue);
}

// A message shorter than the full field list is ignored as a whole, never applied in part.
void l2_configure(L2Context* l2, const MessageBuffer* message) {
    if (message->length < L2_CFG_SIZE) return;
    const std::uint8_t* cfg = message->payload;
    l2->response_address = cfg[L2_CFG_RESPONSE_ADDRESS];
    // The two link addresses are 1 and 3: a response address of 3 makes the command address 1, any
    // other makes it 3.
    l2->command_address = l2->response_address == 3 ? 1 : 3;
    l2->upper_instance = cfg[L2_CFG_UPPER_INSTANCE];
    l2->lower_instance = cfg[L2_CFG_LOWER_INSTANCE];
    l2->queue_limit = cfg[L2_CFG_QUEUE_LIMIT];
    l2->k = cfg[L2_CFG_K];
    l2->t200 = cfg[L2_CFG_T200];
    l2->t203 = cfg[L2_CFG_T203];
    // Only the acknowledgement delay is looked up by row, for example 250 ms for row 4; a row of 7
    // or more keeps the previous delay.
    if (const BaudRateRow* row = FindBaudRow(cfg[L2_CFG_ROW])) l2->ack_delay = static_cast<std::uint16_t>(row->ackDelayMs);
    l2_set_state(l2, L2_RELEASED);
}

void l2_handle_message(MessageBuffer* message, L2Context* l2) {
    l2->previous_state = l2->state;
    Dispatch(l2, message);
    if (l2->state == l2->previous_state) return;
    // Replay what was deferred before this change, once, in order.
    MsgQueue replay = l2->deferred_queue;
    // The live queue is emptied before the replay, so a message that is deferred again waits for a
    // later change of state instead of circling in this loop. For example, a RELEAS_R deferred in
    // state 5 is handled here once a UA has led to state 7.
    queue_init(&l2->deferred_queue);
    while (MessageBuffer* m = queue_get(&replay)) Dispatch(l2, m);
}

// The queued buffers go back through the runtime, which must therefore still exist.
void l2_release_queues(L2Context* l2) {
    queue_flush(l2->runtime, &l2->unacked_queue);
    queue_flush(l2->runtime, &l2->i_queue);
    queue_flush(l2->runtime, &l2->reorder_queue);
    queue_flush(l2->runtime, &l2->deferred_queue);
}

}  // namespace x75
