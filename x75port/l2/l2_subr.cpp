// Classification, sequence checks and the procedures the state machines share.
#include <array>

#include "x75port/l2/l2.h"
#include "x75port/runtime/prot_api.h"

namespace x75 {

namespace {

// A response carries the address of the command it answers, so the tester sends both: 1 on its
// commands, 3 on its answers to the PC.
constexpr std::uint8_t kAddressTesterCommand = 1;
constexpr std::uint8_t kAddressPcCommand = 3;

// U frames by control bits 5-7 and 2-3.
struct UFrameRow {
    // Bit 4 is P/F and takes no part in the match: 0x6F and 0x7F both give high 011 and low 11,
    // which is SABME.
    std::uint8_t high;  // bits 5-7
    std::uint8_t low;   // bits 2-3
    std::uint8_t kind;
};
constexpr std::array<UFrameRow, 5> kUFrames{{
    {0b000, 0b11, FS_DM},
    {0b010, 0b00, FS_DISC},
    {0b011, 0b00, FS_UA},
    {0b011, 0b11, FS_SABME},
    {0b100, 0b01, FS_FRMR},
}};

// S frames by control bits 2-3; 0b11 is unknown.
constexpr std::array<std::uint8_t, 4> kSFrames{FS_RR, FS_RNR, FS_REJ, FS_REESTABL};

// Bit 0 clear means I; low bits 01 mean S, where 0x09 has index 2 and gives REJ. What remains is
// looked up as a U frame, and a control byte without a row asks for re-establishment.
std::uint8_t ClassifyControl(std::uint8_t control) {
    if ((control & 0x01) == 0) return FS_I;
    const std::uint8_t low = (control >> 2) & 0x03;
    if ((control & 0x03) == 0x01) return kSFrames[low];
    const std::uint8_t high = (control >> 5) & 0x07;
    for (const UFrameRow& row : kUFrames) {
        if (row.high == high && row.low == low) return row.kind;
    }
    return FS_REESTABL;
}

// Steps forward from one sequence number to another, across the wrap: 1 to 3 is 2, while 3 to 1 is
// L2_MODULUS - 2.
std::uint8_t Distance(std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>((to + L2_MODULUS - from) % L2_MODULUS);
}

}  // namespace

std::uint8_t l2_classify_frame(const std::uint8_t* frame, std::size_t n, const Profile& profile) {
    // Must come before the reads of address and control, as the frame may be empty.
    if (n < L2_U_FRAME_SIZE) return FS_IGNORE;
    if (frame[0] != kAddressTesterCommand && frame[0] != kAddressPcCommand) return FS_IGNORE;
    const std::uint8_t kind = ClassifyControl(frame[1]);
    std::size_t least = L2_U_FRAME_SIZE, most = L2_U_FRAME_SIZE;
    switch (kind) {
    // An unknown control byte has no expected length, so the length limits are skipped.
    case FS_REESTABL:
        return FS_REESTABL;
    case FS_RR:
    case FS_RNR:
    case FS_REJ:
        least = most = L2_S_FRAME_SIZE;
        break;
    case FS_I:
        least = L2_I_HEADER_SIZE;
        most = profile.maxFrameLength;
        break;
    default:
        break;
    }
    if (n < least) return FS_IGNORE;
    if (n > most) return FS_REESTABL;
    return kind;
}

L2Frame l2_decode_frame(const std::uint8_t* frame, std::size_t n, const Profile& profile) {
    L2Frame f{};
    f.kind = l2_classify_frame(frame, n, profile);
    if (f.kind == FS_IGNORE || f.kind == FS_REESTABL) return f;
    f.address = frame[0];
    // Classification has already fixed the lengths, so this size can only be a U frame, which has
    // no N(R).
    if (n == L2_U_FRAME_SIZE) {
        f.pf = (frame[1] & L2_U_PF_BIT) ? 1 : 0;
    } else {
        f.pf = frame[2] & L2_S_PF_BIT;
        f.nr = frame[2] >> 1;
        if (f.kind == FS_I) f.ns = frame[1] >> 1;
    }
    return f;
}

// Accepts nr from va up to vs, measured from va so the wrap does no harm. With va 0 and vs 2, the
// values 0, 1 and 2 pass and 5 fails.
bool l2_nr_valid(const L2Context* l2, std::uint8_t nr) {
    return Distance(l2->va, nr) <= Distance(l2->va, l2->vs);
}

// Frees nr - va frames from the head, where the oldest are. va is left alone; a second call before
// it moves on would free frames not yet acknowledged.
void l2_release_acked_frames(L2Context* l2) {
    for (std::uint8_t n = Distance(l2->va, l2->nr); n > 0; --n) {
        MessageBuffer* b = queue_get(&l2->unacked_queue);
        if (b == nullptr) break;
        prot_free_buffer(l2->runtime, b);
    }
}

void l2_read_s_frame(L2Context* l2, const L2Frame& frame) {
    // Set before the reply, because the RR below echoes the peer's P bit through f_bit.
    l2->f_bit = frame.pf;
    if (frame.address == l2->response_address && frame.pf) {
        l2_send_s_frame(l2, L2_CTRL_RR, l2->response_address);
        l2->ack_pending = false;
    }
    l2->nr = frame.nr;
}

void l2_clear_exceptions(L2Context* l2) {
    l2->peer_busy = false;
    l2->ack_pending = false;
    l2->frames_outstanding = false;
    l2->reject_sent = false;
}

void l2_establish_data_link(L2Context* l2) {
    l2_clear_exceptions(l2);
    // OnT200 counts the SABME repeats from here.
    l2->retry_count = 0;
    l2->p_bit = 1;
    l2_send_u_frame(l2, L2_CTRL_SABME, l2->command_address);
    l2_switch_to_t200(l2);
    l2_set_state(l2, L2_AWAIT_ESTABLISH);
}

void l2_transmit_enquiry(L2Context* l2) {
    l2->p_bit = 1;
    // Sent as a command with P=1, so the peer has to answer with F=1. The callers set the timer
    // recovery state afterwards.
    l2_send_s_frame(l2, L2_CTRL_RR, l2->command_address);
    l2->ack_pending = false;
    l2_start_t200(l2);
}

void l2_discard_i_queues(L2Context* l2) {
    queue_flush(l2->runtime, &l2->unacked_queue);
    queue_flush(l2->runtime, &l2->i_queue);
}

void l2_set_state(L2Context* l2, std::uint8_t state) {
    if (l2->state != state) prot_printf(l2->runtime, "L2 S%u -> S%u\n", l2->state, state);
    l2->state = state;
}

}  // namespace x75
