// Layer 2's four timers. Every start stops the timer first, so a timer never
// runs twice.
#include <cstring>

#include "x75port/l2/l2.h"
#include "x75port/runtime/prot_api.h"

namespace x75 {

namespace {

// The runtime tells timers apart by id and owner together, so start, stop and switch must all name
// the same owner.
constexpr TimerKey kOwner = kSlotLayer2;

void Restart(L2Context* l2, TimerKey id, std::int32_t value, char unit) {
    timer_restart(l2->runtime, id, value, unit, kOwner);
}

void OnT200(L2Context* l2) {
    // The timer has already run out when this is called; the flag must say so before a branch
    // starts it again.
    l2->t200_running = false;
    switch (l2->state) {
    case L2_RELEASED:
        if (l2->release_pending) {
            l2->release_pending = false;
            l2_send_up(l2, MSG_RELEAS_I);
        }
        return;
    case L2_AWAIT_ESTABLISH:
        // The first SABME is not counted: with a limit of three, three expiries repeat it and the
        // fourth gives up.
        if (l2->retry_count == L2_N200) {
            l2_discard_i_queues(l2);
            l2_send_up(l2, MSG_RELEAS_I);
            l2_set_state(l2, L2_RELEASED);
            return;
        }
        ++l2->retry_count;
        l2->p_bit = 1;
        l2_send_u_frame(l2, L2_CTRL_SABME, l2->command_address);
        l2_start_t200(l2);
        return;
    case L2_AWAIT_RELEASE:
        if (l2->retry_count == L2_N200) {
            // Layer 3 asked for this release, so it gets a confirmation even when the peer never
            // answered.
            l2_send_up(l2, MSG_RELEAS_C);
            l2_set_state(l2, L2_RELEASED);
            return;
        }
        ++l2->retry_count;
        l2->p_bit = 1;
        l2_send_u_frame(l2, L2_CTRL_DISC, l2->command_address);
        l2_start_t200(l2);
        return;
    case L2_ESTABLISHED:
        // A fresh recovery starts its count at zero, then shares the enquiry code below.
        l2->retry_count = 0;
        [[fallthrough]];
    case L2_TIMER_RECOVERY:
        if (l2->retry_count >= L2_N200) {
            l2_reestablish_data_link(l2);
            return;
        }
        l2_transmit_enquiry(l2);
        l2_set_state(l2, L2_TIMER_RECOVERY);
        // Counts the enquiry just sent, so recovery entered here sends L2_N200 enquiries before
        // the link is set up again.
        ++l2->retry_count;
        return;
    default:
        return;
    }
}

void OnT203(L2Context* l2) {
    l2->t203_running = false;
    // Expiries arrive as messages, so the state may have changed while this one was on its way.
    if (l2->state != L2_ESTABLISHED) return;
    l2_transmit_enquiry(l2);
    // The enquiry just sent is not counted; OnT200 may send L2_N200 more.
    l2->retry_count = 0;
    l2_set_state(l2, L2_TIMER_RECOVERY);
}

}  // namespace

// Leaves T203 untouched; use l2_switch_to_t200 where T203 may be running.
void l2_start_t200(L2Context* l2) {
    Restart(l2, L2_TIMER_T200, l2->t200, CTimer::kUnitSeconds);
    l2->t200_running = true;
}

void l2_stop_t200(L2Context* l2) {
    timer_stop(l2->runtime, L2_TIMER_T200, kOwner);
    l2->t200_running = false;
}

void l2_stop_t203(L2Context* l2) {
    timer_stop(l2->runtime, L2_TIMER_T203, kOwner);
    l2->t203_running = false;
}

// The two timers replace each other, and both flags must follow, since l2_transmit_i_frames
// decides by t200_running.
void l2_switch_to_t200(L2Context* l2) {
    timer_switch(l2->runtime, L2_TIMER_T203, L2_TIMER_T200, l2->t200, CTimer::kUnitSeconds, kOwner);
    l2->t203_running = false;
    l2->t200_running = true;
}

void l2_switch_to_t203(L2Context* l2) {
    timer_switch(l2->runtime, L2_TIMER_T200, L2_TIMER_T203, l2->t203, CTimer::kUnitSeconds, kOwner);
    l2->t200_running = false;
    l2->t203_running = true;
}

void l2_start_poll_timer(L2Context* l2) { Restart(l2, L2_TIMER_POLL, L2_POLL_MS, L2_UNIT_MS); }

void l2_start_ack_timer(L2Context* l2) {
    Restart(l2, L2_TIMER_ACK_DELAY, l2->ack_delay, L2_UNIT_MS);
    l2->ack_pending = true;
}

void l2_timer_expiry(L2Context* l2, const MessageBuffer* message) {
    if (message->length < kPayloadData + sizeof(ExpiryData)) return;
    ExpiryData expiry;
    // Copied out because the payload bytes need not be aligned for ExpiryData.
    std::memcpy(&expiry, message->payload + kPayloadData, sizeof expiry);
    switch (expiry.id) {
    case L2_TIMER_T200:
        OnT200(l2);
        return;
    case L2_TIMER_T203:
        OnT203(l2);
        return;
    case L2_TIMER_POLL:
        if (l2->state == L2_AWAIT_ESTABLISH) {
            // Requests queued before the link is up are kept alive by polling until the state
            // changes.
            l2_start_poll_timer(l2);
        } else if (l2->state == L2_ESTABLISHED || l2->state == L2_TIMER_RECOVERY) {
            l2_transmit_i_frames(l2);
        }
        return;
    case L2_TIMER_ACK_DELAY:
        if ((l2->state == L2_ESTABLISHED || l2->state == L2_TIMER_RECOVERY) && l2->ack_pending) {
            l2->ack_pending = false;
            // This RR answers no poll, and f_bit may still hold a 1 from an earlier command.
            l2->f_bit = 0;
            l2_send_s_frame(l2, L2_CTRL_RR, l2->response_address);
        }
        return;
    default:
        return;
    }
}

}  // namespace x75
