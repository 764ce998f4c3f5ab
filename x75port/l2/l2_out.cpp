// Frames and primitives that layer 2 sends; I-frame transmission and
// retransmission.
#include <cstring>

#include "x75port/l2/l2.h"
#include "x75port/runtime/prot_api.h"

namespace x75 {

namespace {

// Stamps code, class and length on a runtime buffer; the payload is left for the caller to fill.
// With no buffer it logs the code and returns null, and the callers then send nothing.
MessageBuffer* NewMessage(L2Context* l2, std::uint8_t code, std::uint16_t length) {
    MessageBuffer* b = prot_get_buffer(l2->runtime);
    if (b == nullptr) {
        prot_printf(l2->runtime, "L2 no buffer for message 0x%02X\n", code);
        return nullptr;
    }
    b->code = code;
    b->msgClass = kClassLayer2;
    b->length = length;
    return b;
}

// Commands carry the P bit and responses the F bit, so the address alone picks which one goes out.
// Set p_bit or f_bit before calling a send function.
std::uint8_t PfFor(const L2Context* l2, std::uint8_t address) {
    return address == l2->command_address ? l2->p_bit : l2->f_bit;
}

void SendDown(L2Context* l2, MessageBuffer* b) { prot_send(l2->runtime, l2->lower_instance, b, true); }

}  // namespace

// Without a buffer the frame is skipped, and a lost SABME or DISC is repeated when T200 expires.
void l2_send_u_frame(L2Context* l2, std::uint8_t control, std::uint8_t address) {
    MessageBuffer* b = NewMessage(l2, MSG_PDATA_R, L2_U_FRAME_SIZE);
    if (b == nullptr) return;
    b->payload[kPayloadAddress] = address;
    b->payload[kPayloadControl1] = static_cast<std::uint8_t>(control | (PfFor(l2, address) ? L2_U_PF_BIT : 0));
    SendDown(l2, b);
}

void l2_send_s_frame(L2Context* l2, std::uint8_t control, std::uint8_t address) {
    MessageBuffer* b = NewMessage(l2, MSG_PDATA_R, L2_S_FRAME_SIZE);
    if (b == nullptr) return;
    b->payload[kPayloadAddress] = address;
    b->payload[kPayloadControl1] = control;
    // N(R) fills the upper seven bits and P/F the lowest: vr 1 with F=1 gives 0x03.
    b->payload[kPayloadControl2] = static_cast<std::uint8_t>((l2->vr << 1) | (PfFor(l2, address) & L2_S_PF_BIT));
    SendDown(l2, b);
}

void l2_send_up(L2Context* l2, std::uint8_t code) {
    MessageBuffer* b = NewMessage(l2, code, 0);
    if (b != nullptr) prot_send(l2->runtime, l2->upper_instance, b, true);
}

// A data request joins the I queue; layer 3 hears when the queue is full.
void l2_queue_data_request(L2Context* l2, MessageBuffer* message) {
    queue_put(&l2->i_queue, message);
    // The queue holds the message from here on, so it must outlive this call.
    l2->kept = true;
    if (queue_count(&l2->i_queue) < l2->queue_limit) return;
    // While establishment is awaited the notice goes up once; in other states each request at or
    // over the limit repeats it.
    if (l2->state == L2_AWAIT_ESTABLISH && l2->queue_full_reported) return;
    l2->queue_full_reported = true;
    l2_send_up(l2, MSG_QUEUE_FULL);
}

void l2_transmit_i_frames(L2Context* l2) {
    if (l2->state != L2_ESTABLISHED) {
        l2_start_poll_timer(l2);
        return;
    }
    // The window closes when vs reaches va + k: with va 0 and k 1, sending frame 0 moves vs to 1
    // and the loop ends.
    while (!l2->peer_busy && l2->vs != static_cast<std::uint8_t>((l2->va + l2->k) % L2_MODULUS)) {
        MessageBuffer* request = queue_get(&l2->i_queue);
        if (request == nullptr) {
            if (l2->queue_full_reported) {
                l2->queue_full_reported = false;
                l2_send_up(l2, MSG_QUEUE_FREE);
            }
            return;
        }
        MessageBuffer* frame = prot_get_buffer(l2->runtime);
        if (frame == nullptr) {
            // Try again on the poll timer once buffers are back.
            MsgQueue rest = l2->i_queue;
            queue_init(&l2->i_queue);
            queue_put(&l2->i_queue, request);
            if (rest.first != nullptr) {
                l2->i_queue.last->next = rest.first;
                l2->i_queue.last = rest.last;
            }
            break;
        }
        // The request stays in the unacknowledged queue; a copy goes out.
        request->payload[kPayloadAddress] = l2->command_address;
        request->payload[kPayloadControl1] = static_cast<std::uint8_t>(l2->vs << 1);
        request->payload[kPayloadControl2] = static_cast<std::uint8_t>(l2->vr << 1);
        queue_put(&l2->unacked_queue, request);
        frame->code = MSG_PDATA_R;
        frame->msgClass = kClassLayer2;
        frame->length = request->length;
        std::memcpy(frame->payload, request->payload, request->length);
        SendDown(l2, frame);
        l2->frames_outstanding = true;
        // This frame's N(R) already acknowledges what was received, so the delayed RR is no longer
        // needed.
        l2->ack_pending = false;
        l2->vs = static_cast<std::uint8_t>((l2->vs + 1) % L2_MODULUS);
        // A running T200 keeps its deadline; later frames don't push it back.
        if (!l2->t200_running) {
            l2_switch_to_t200(l2);
        }
    }
    // Requests left by a full window, a busy peer or a missing buffer wait for the poll timer.
    if (l2->i_queue.first != nullptr) {
        l2_start_poll_timer(l2);
    } else if (l2->queue_full_reported) {
        // Emptied with the window full: say so now, or a sender waiting for it would wait for good.
        l2->queue_full_reported = false;
        l2_send_up(l2, MSG_QUEUE_FREE);
    }
}

// Puts unacknowledged frames back ahead of the waiting requests by passing both queues through
// reorder_queue, then lets the poll timer send them. Frames that nr acknowledges must be released
// first, or they would be counted and sent again.
void l2_invoke_retransmission(L2Context* l2) {
    if (l2->vs == l2->nr) return;
    std::uint8_t count = 0;
    if (l2->frames_outstanding) {
        l2->frames_outstanding = false;
        while (MessageBuffer* b = queue_get(&l2->unacked_queue)) {
            queue_put(&l2->reorder_queue, b);
            ++count;
        }
        l2_start_poll_timer(l2);
    }
    while (MessageBuffer* b = queue_get(&l2->i_queue)) queue_put(&l2->reorder_queue, b);
    while (MessageBuffer* b = queue_get(&l2->reorder_queue)) queue_put(&l2->i_queue, b);
    // With vs 2 and one frame taken back, vs becomes 1, so that frame gets its old number again.
    // Adding the modulus keeps the difference from going negative.
    l2->vs = static_cast<std::uint8_t>((l2->vs + L2_MODULUS - count) % L2_MODULUS);
}

}  // namespace x75
