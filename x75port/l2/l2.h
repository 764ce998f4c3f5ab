#pragma once
/*
 * X.75 layer 2 in extended mode (modulo 128): the engine of one device.
 *
 * Plain functions over one L2Context per device, run as protocol instance 2
 * of the device's runtime, which hands it one message at a time. Split like
 * a classic LAPB: l2_iface (the runtime's entry, configuration, deferred
 * replay), l2_in (the state machines for received frames and primitives),
 * l2_out (frames sent, I-frame transmission and retransmission), l2_subr
 * (classification, sequence checks, shared procedures), l2_timer (timers).
 *
 * The PC never starts an establishment of its own accord: it answers the
 * tester's SABME, re-establishes after protocol errors and releases the link
 * when layer 3 asks. Every change of state is traced as one line at the
 * message level ("L2 S4 -> S7").
 */
#include <cstddef>
#include <cstdint>

#include "x75port/profile.h"
#include "x75port/runtime/message.h"
#include "x75port/runtime/protocol_runtime.h"

namespace x75 {

enum L2State : std::uint8_t {
    L2_RELEASED = 4,
    L2_AWAIT_ESTABLISH = 5,
    L2_AWAIT_RELEASE = 6,
    L2_ESTABLISHED = 7,
    L2_TIMER_RECOVERY = 8,
};

// Classes of a received frame (l2_classify_frame); the numbers are the frame kinds.
enum L2FrameKind : std::uint8_t {
    FS_SABME = 1,
    FS_DM = 2,
    FS_DISC = 4,
    FS_UA = 5,
    FS_FRMR = 6,
    FS_RR = 8,
    FS_RNR = 9,
    FS_REJ = 10,
    FS_I = 11,
    FS_REESTABL = 254,
    FS_IGNORE = 255,
};

// Control bytes as sent: U frames without their P/F bit, S frames' first byte.
enum L2Control : std::uint8_t {
    L2_CTRL_SABME = 0x6F,
    L2_CTRL_DM = 0x0F,
    L2_CTRL_DISC = 0x43,
    L2_CTRL_UA = 0x63,
    L2_CTRL_FRMR = 0x87,
    L2_CTRL_RR = 0x01,
    L2_CTRL_RNR = 0x05,
    L2_CTRL_REJ = 0x09,
};
constexpr std::uint8_t L2_U_PF_BIT = 0x10;   // P/F in a U frame's control byte
constexpr std::uint8_t L2_S_PF_BIT = 0x01;   // P/F in the second control byte
constexpr std::uint8_t L2_MODULUS = 128;
constexpr std::size_t L2_U_FRAME_SIZE = 2;
constexpr std::size_t L2_S_FRAME_SIZE = 3;
constexpr std::size_t L2_I_HEADER_SIZE = 3;

// Timer ids: the timer number in the high byte, 0xFF in the low byte.
enum L2Timer : TimerKey {
    L2_TIMER_T200 = 0x21FF,
    L2_TIMER_T203 = 0x22FF,
    L2_TIMER_POLL = 0x24FF,
    L2_TIMER_ACK_DELAY = 0x25FF,
};
constexpr std::int32_t L2_POLL_MS = 100;
constexpr char L2_UNIT_MS = 'm';

// The old build acknowledges at once: layer 2 posts this to itself.
constexpr std::uint8_t MSG_ACK_PEN = 0x45;

// The configure message (code MSG_CONFIGURE): its bytes from the payload's start.
enum L2ConfigureField : std::size_t {
    L2_CFG_RESPONSE_ADDRESS = 0,
    L2_CFG_UPPER_INSTANCE,
    L2_CFG_LOWER_INSTANCE,
    L2_CFG_QUEUE_LIMIT,
    L2_CFG_ROW,
    L2_CFG_K,
    L2_CFG_T200,
    L2_CFG_T203,
    L2_CFG_SIZE,
};

// Initial values before the first configuration.
constexpr std::uint8_t L2_INIT_K = 7;
constexpr std::uint8_t L2_INIT_T200_S = 1;
constexpr std::uint8_t L2_INIT_T203_S = 10;
constexpr std::uint16_t L2_INIT_ACK_DELAY_MS = 1;
constexpr std::uint8_t L2_INIT_QUEUE_LIMIT = 16;
constexpr std::uint8_t L2_N200 = 3;  // SABME/DISC repeats and enquiries before giving up

struct L2Context {
    std::uint8_t lower_instance;
    std::uint8_t upper_instance;
    CWin32Protos* runtime;
    const Profile* profile;       // the build's limits and acknowledgement mode
    std::uint8_t state;
    std::uint8_t previous_state;
    std::uint8_t response_address;
    std::uint8_t command_address;
    std::uint8_t p_bit;           // P of the next command sent
    std::uint8_t f_bit;           // F of the next response sent
    std::uint8_t vr, vs, va;
    std::uint8_t nr;              // N(R) of the last received S or I frame
    std::uint8_t k;
    std::uint8_t retry_count;
    std::uint8_t t200, t203;      // seconds
    std::uint16_t ack_delay;      // milliseconds
    bool t200_running, t203_running;
    bool release_pending;
    bool peer_busy;
    bool ack_pending;
    bool frames_outstanding;
    bool reject_sent;
    MsgQueue unacked_queue;
    bool queue_full_reported;
    std::uint8_t queue_limit;
    MsgQueue i_queue;
    MsgQueue reorder_queue;
    MsgQueue deferred_queue;
    bool kept;                    // the current message was queued or passed on
};

// A received frame, decoded once.
struct L2Frame {
    std::uint8_t kind;            // L2FrameKind
    std::uint8_t address;
    std::uint8_t pf;
    std::uint8_t ns;              // I frames
    std::uint8_t nr;              // S and I frames
};

// --- l2_iface ---
void l2_init(L2Context* l2, CWin32Protos* runtime, const Profile& profile);
void l2_handle_message(MessageBuffer* message, L2Context* l2);
void l2_configure(L2Context* l2, const MessageBuffer* message);
void l2_release_queues(L2Context* l2);  // at destruction

// --- l2_subr ---
std::uint8_t l2_classify_frame(const std::uint8_t* frame, std::size_t n, const Profile& profile);
L2Frame l2_decode_frame(const std::uint8_t* frame, std::size_t n, const Profile& profile);
bool l2_nr_valid(const L2Context* l2, std::uint8_t nr);
void l2_release_acked_frames(L2Context* l2);
void l2_read_s_frame(L2Context* l2, const L2Frame& frame);
void l2_establish_data_link(L2Context* l2);
inline void l2_reestablish_data_link(L2Context* l2) { l2_establish_data_link(l2); }
void l2_transmit_enquiry(L2Context* l2);
void l2_discard_i_queues(L2Context* l2);
void l2_clear_exceptions(L2Context* l2);
void l2_set_state(L2Context* l2, std::uint8_t state);

// --- l2_out ---
void l2_send_u_frame(L2Context* l2, std::uint8_t control, std::uint8_t address);
void l2_send_s_frame(L2Context* l2, std::uint8_t control, std::uint8_t address);
void l2_send_up(L2Context* l2, std::uint8_t code);
void l2_transmit_i_frames(L2Context* l2);
void l2_invoke_retransmission(L2Context* l2);
void l2_queue_data_request(L2Context* l2, MessageBuffer* message);

// --- l2_in ---
void l2_state_machine(L2Context* l2, MessageBuffer* message);
void l2_on_i_frame(L2Context* l2, MessageBuffer* message, const L2Frame& frame);

// --- l2_timer ---
void l2_start_t200(L2Context* l2);
void l2_stop_t200(L2Context* l2);
void l2_stop_t203(L2Context* l2);
// Stops the one and restarts the other in one step: every I frame and its
// acknowledgement move between T200 and T203.
void l2_switch_to_t200(L2Context* l2);
void l2_switch_to_t203(L2Context* l2);
void l2_start_poll_timer(L2Context* l2);
void l2_start_ack_timer(L2Context* l2);
void l2_timer_expiry(L2Context* l2, const MessageBuffer* message);

}  // namespace x75
