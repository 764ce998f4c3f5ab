// The state machines: one function per state, each a switch over what came in
// (a received frame by its class, or a primitive from layer 3).
#include "x75port/l2/l2.h"
#include "x75port/runtime/prot_api.h"

namespace x75 {

namespace {

// Parks the message until l2_handle_message sees a change of state; `kept` stops Dispatch from
// freeing it meanwhile.
void Defer(L2Context* l2, MessageBuffer* message) {
    queue_put(&l2->deferred_queue, message);
    l2->kept = true;
}

void ResetSequence(L2Context* l2) { l2->vr = l2->vs = l2->va = 0; }

// State 4, link released. Only a valid SABME brings the link up directly.
void State4(L2Context* l2, MessageBuffer* message, const L2Frame& f) {
    if (message->code == MSG_RELEAS_R) {
        // There is no link to take down, so the release is confirmed at once without a frame.
        l2_send_up(l2, MSG_RELEAS_C);
        return;
    }
    if (message->code != MSG_PDATA_I) return;
    switch (f.kind) {
    case FS_SABME:
        // The tester's commands carry our response address; a SABME with another address gets no
        // answer.
        if (f.address != l2->response_address) return;
        l2_send_u_frame(l2, L2_CTRL_UA, l2->response_address);
        l2_clear_exceptions(l2);
        ResetSequence(l2);
        l2_send_up(l2, MSG_ESTABL_I);
        l2_switch_to_t203(l2);
        l2_set_state(l2, L2_ESTABLISHED);
        return;
    case FS_DM:
        // A DM with F = 0 is unsolicited and prompts an establishment; with F = 1 it would answer
        // a poll, and none is open here.
        if (!f.pf) l2_establish_data_link(l2);
        return;
    case FS_DISC:
        l2_send_u_frame(l2, L2_CTRL_DM, l2->response_address);
        return;
    default:
        return;
    }
}

// State 5, waiting for the answer to our SABME.
void State5(L2Context* l2, MessageBuffer* message, const L2Frame& f) {
    switch (message->code) {
    case MSG_RELEAS_R:
        // The release waits for the outcome: after a UA it is replayed in state 7 and can send a
        // DISC, after a DM it is replayed in state 4 and is confirmed at once.
        Defer(l2, message);
        return;
    case MSG_DATA_R:
        l2_queue_data_request(l2, message);
        l2_start_poll_timer(l2);
        return;
    case MSG_PDATA_I:
        break;
    default:
        return;
    }
    switch (f.kind) {
    case FS_SABME:
        // Both sides are establishing at the same time: the tester's SABME is acknowledged, but
        // the state stays until our own is answered.
        if (f.address == l2->response_address) l2_send_u_frame(l2, L2_CTRL_UA, l2->response_address);
        return;
    case FS_DM:
        // Only a DM with F = 1 answers our SABME, which polls; the same goes for the UA below.
        if (!f.pf) return;
        l2_discard_i_queues(l2);
        l2_stop_t200(l2);
        l2_send_up(l2, MSG_RELEAS_I);
        l2_set_state(l2, L2_RELEASED);
        return;
    case FS_DISC:
        l2_send_u_frame(l2, L2_CTRL_DM, l2->response_address);
        return;
    case FS_UA:
        if (!f.pf) return;
        // Frames still unacknowledged are lost with the reset, so layer 3 is told by ESTABL_I.
        // With none outstanding the link resumes without that notice. The test must come before
        // ResetSequence, which makes both variables 0.
        if (l2->vs != l2->va) {
            l2_discard_i_queues(l2);
            l2_send_up(l2, MSG_ESTABL_I);
        }
        l2_switch_to_t203(l2);
        ResetSequence(l2);
        l2_set_state(l2, L2_ESTABLISHED);
        return;
    default:
        return;
    }
}

// State 6, waiting for the answer to our DISC. Other primitives from layer 3 are dropped here.
void State6(L2Context* l2, MessageBuffer* message, const L2Frame& f) {
    if (message->code != MSG_PDATA_I) return;
    switch (f.kind) {
    case FS_SABME:
        // A new establishment is refused while the release is under way.
        if (f.address == l2->response_address) l2_send_u_frame(l2, L2_CTRL_DM, l2->response_address);
        return;
    case FS_DISC:
        l2_send_u_frame(l2, L2_CTRL_UA, l2->response_address);
        return;
    case FS_UA:
    // Either answer means that the tester regards the link as down, so both complete the release.
    case FS_DM:
        if (!f.pf) return;
        l2_send_up(l2, MSG_RELEAS_C);
        l2_stop_t200(l2);
        l2_set_state(l2, L2_RELEASED);
        return;
    default:
        return;
    }
}

// RR and REJ in states 7 and 8.
void OnRrOrRej(L2Context* l2, const L2Frame& f) {
    l2->peer_busy = false;
    l2_read_s_frame(l2, f);
    if (!l2_nr_valid(l2, l2->nr)) {
        l2_reestablish_data_link(l2);
        return;
    }
    // Runs before V(A) moves, while V(A) and N(R) still mark out the newly acknowledged frames.
    l2_release_acked_frames(l2);
    if (l2->state == L2_ESTABLISHED) {
        if (f.kind == FS_RR) {
            // With V(A) = 3 and V(S) = 6, an N(R) of 6 acknowledges everything and T203 takes
            // over; 5 moves V(A) to 5 and restarts T200 for the frame still open; 3 brings nothing
            // new and leaves T200 alone.
            if (l2->nr == l2->vs) {
                l2->va = l2->nr;
                l2_switch_to_t203(l2);
                l2->frames_outstanding = false;
            } else if (l2->nr != l2->va) {
                l2->va = l2->nr;
                l2_start_t200(l2);
            }
        } else {
            // A REJ asks for the frames from N(R) on, so V(A) is set to it before the
            // retransmission starts.
            l2->va = l2->nr;
            l2_switch_to_t203(l2);
            l2_invoke_retransmission(l2);
        }
        return;
    }
    if (l2->nr == l2->vs) l2->frames_outstanding = false;
    l2->va = l2->nr;
    // Responses from the tester carry our command address. Only such a response with F = 1 answers
    // the enquiry and ends timer recovery; other frames just move V(A).
    if (f.address == l2->command_address && f.pf) {
        l2_switch_to_t203(l2);
        l2_invoke_retransmission(l2);
        l2_set_state(l2, L2_ESTABLISHED);
    }
}

void OnRnr(L2Context* l2, const L2Frame& f) {
    l2->peer_busy = true;
    l2_read_s_frame(l2, f);
    if (!l2_nr_valid(l2, l2->nr)) {
        l2_reestablish_data_link(l2);
        return;
    }
    l2_release_acked_frames(l2);
    if (l2->nr == l2->vs) l2->frames_outstanding = false;
    l2->va = l2->nr;
    if (l2->state == L2_ESTABLISHED) {
        // T200 runs while the tester is busy, even if nothing is outstanding.
        l2_switch_to_t200(l2);
    } else if (f.address == l2->command_address && f.pf) {
        l2_switch_to_t200(l2);
        l2_invoke_retransmission(l2);
        l2_set_state(l2, L2_ESTABLISHED);
    }
}

void OnI(L2Context* l2, MessageBuffer* message, const L2Frame& f) {
    if (f.address == l2->command_address) {
        l2_send_up(l2, MSG_ESTABL_I);
        l2_reestablish_data_link(l2);
        return;
    }
    l2->nr = f.nr;
    if (!l2_nr_valid(l2, l2->nr)) {
        // A bad N(R) does not spoil the data: the frame is still judged by its N(S) and delivered
        // if in sequence, before the link is re-established.
        l2_on_i_frame(l2, message, f);
        l2_reestablish_data_link(l2);
        return;
    }
    l2_release_acked_frames(l2);
    if (l2->state == L2_ESTABLISHED && !l2->peer_busy) {
        if (l2->nr == l2->vs) {
            l2->va = l2->nr;
            l2_switch_to_t203(l2);
        } else if (l2->nr != l2->va) {
            l2->va = l2->nr;
            l2_start_t200(l2);
        }
    } else {
        l2->va = l2->nr;
    }
    l2_on_i_frame(l2, message, f);
}

// States 7 and 8 share their reactions; where they differ, the code below and its helpers test the
// state.
void State7And8(L2Context* l2, MessageBuffer* message, const L2Frame& f) {
    switch (message->code) {
    case MSG_RELEAS_R:
        // The window is full when V(S) is k ahead of V(A): with k = 7 and V(A) = 125 that is V(S)
        // = 4, past the wrap at 128. The release is then put off until the next change of state.
        if (l2->vs == static_cast<std::uint8_t>((l2->va + l2->k) % L2_MODULUS)) {
            Defer(l2, message);
            return;
        }
        l2_discard_i_queues(l2);
        l2->retry_count = 0;
        // Must be set before sending, since the DISC takes its P bit from the context.
        l2->p_bit = 1;
        l2_send_u_frame(l2, L2_CTRL_DISC, l2->command_address);
        l2_switch_to_t200(l2);
        l2_set_state(l2, L2_AWAIT_RELEASE);
        return;
    case MSG_DATA_R:
        l2_queue_data_request(l2, message);
        l2_transmit_i_frames(l2);
        return;
    case MSG_ACK_PEN:
        // The acknowledgement may have gone out since this message was posted, with a REJ or the
        // answer to a poll; then nothing is left to send.
        if (!l2->ack_pending) return;
        l2->ack_pending = false;
        l2->f_bit = 0;
        l2_send_s_frame(l2, L2_CTRL_RR, l2->response_address);
        return;
    case MSG_PDATA_I:
        break;
    default:
        return;
    }
    switch (f.kind) {
    case FS_SABME:
        if (f.address != l2->response_address) return;
        // l2_state_machine presets the F bit only in states 4 to 6, so it is copied here.
        l2->f_bit = f.pf;
        l2_send_u_frame(l2, L2_CTRL_UA, l2->response_address);
        l2_clear_exceptions(l2);
        // As in state 5, compared before the reset wipes the difference.
        if (l2->vs != l2->va) {
            l2_discard_i_queues(l2);
            l2_send_up(l2, MSG_ESTABL_I);
        }
        l2_switch_to_t203(l2);
        ResetSequence(l2);
        l2_set_state(l2, L2_ESTABLISHED);
        return;
    case FS_DISC:
        l2_discard_i_queues(l2);
        l2->f_bit = f.pf;
        l2_send_u_frame(l2, L2_CTRL_UA, l2->response_address);
        l2_send_up(l2, MSG_RELEAS_I);
        l2_stop_t200(l2);
        l2_stop_t203(l2);
        l2_set_state(l2, L2_RELEASED);
        return;
    case FS_DM:
        l2->f_bit = f.pf;
        // In state 7 a DM with F = 1 is ignored; in timer recovery either kind means that the link
        // must be set up again.
        if (l2->state == L2_TIMER_RECOVERY || !f.pf) l2_reestablish_data_link(l2);
        return;
    case FS_UA:
        return;
    case FS_FRMR:
        l2_reestablish_data_link(l2);
        return;
    case FS_REESTABL:
        l2_send_up(l2, MSG_ESTABL_I);
        l2_reestablish_data_link(l2);
        return;
    case FS_RR:
    case FS_REJ:
        OnRrOrRej(l2, f);
        return;
    case FS_RNR:
        OnRnr(l2, f);
        return;
    case FS_I:
        OnI(l2, message, f);
        return;
    default:
        return;
    }
}

}  // namespace

void l2_on_i_frame(L2Context* l2, MessageBuffer* message, const L2Frame& f) {
    // Only the frame expected next is accepted; V(R) then moves on, from 127 to 0.
    if (f.ns == l2->vr) {
        l2->vr = static_cast<std::uint8_t>((l2->vr + 1) % L2_MODULUS);
        l2->reject_sent = false;
        message->code = MSG_DDATA_I;
        message->msgClass = kClassLayer2;
        // The received buffer itself goes up to layer 3 under a new code, without a copy. It
        // belongs to the receiver from here on, so the rest works on the decoded `f`.
        prot_send(l2->runtime, l2->upper_instance, message, true);
        l2->kept = true;
        // A poll demands an immediate answer with F = 1, which also covers any acknowledgement
        // still pending.
        if (f.pf) {
            l2->ack_pending = false;
            l2->f_bit = 1;
            l2_send_s_frame(l2, L2_CTRL_RR, l2->response_address);
        } else if (!l2->ack_pending) {
            if (l2->profile->ackDelay) {
                l2_start_ack_timer(l2);
            } else {
                l2->ack_pending = true;
                if (MessageBuffer* b = prot_get_buffer(l2->runtime)) {
                    b->code = MSG_ACK_PEN;
                    b->msgClass = kClassLayer2;
                    prot_send(l2->runtime, kSlotLayer2, b, true);
                }
            }
        }
        return;
    }
    // Out of sequence: the data are dropped, as Dispatch frees a message that is not kept. One REJ
    // is sent per gap: with V(R) = 5, N(S) = 7 draws it, a following 8 draws nothing unless it
    // polls, and the arrival of 5 allows a new REJ.
    if (!l2->reject_sent) {
        l2->ack_pending = false;
        l2->reject_sent = true;
        l2->f_bit = f.pf;
        l2_send_s_frame(l2, L2_CTRL_REJ, l2->response_address);
    } else if (f.pf) {
        l2->ack_pending = false;
        l2->f_bit = 1;
        l2_send_s_frame(l2, L2_CTRL_RR, l2->response_address);
    }
}

void l2_state_machine(L2Context* l2, MessageBuffer* message) {
    // Stays zeroed for primitives; the state functions look at the message code before they use
    // it.
    L2Frame f{};
    if (message->code == MSG_PDATA_I) {
        f = l2_decode_frame(message->payload, message->length, *l2->profile);
        if (f.kind == FS_IGNORE) return;
        // Relies on the numbering of the states: 4 to 6 have no established link that could be set
        // up again.
        if (f.kind == FS_REESTABL && l2->state < L2_ESTABLISHED) return;
        // In states 4 to 6 every U frame sets the F bit of our answer.
        if (l2->state < L2_ESTABLISHED && message->length == L2_U_FRAME_SIZE) l2->f_bit = f.pf;
    }
    switch (l2->state) {
    case L2_RELEASED:
        State4(l2, message, f);
        break;
    case L2_AWAIT_ESTABLISH:
        State5(l2, message, f);
        break;
    case L2_AWAIT_RELEASE:
        State6(l2, message, f);
        break;
    case L2_ESTABLISHED:
    case L2_TIMER_RECOVERY:
        State7And8(l2, message, f);
        break;
    default:
        break;
    }
}

}  // namespace x75
