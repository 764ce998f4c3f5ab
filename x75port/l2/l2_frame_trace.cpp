/*
 * Turns a message into one readable trace line. FormatMessageTrace writes the receiving layer and
 * its state, then the message's name, and for PDATA messages hands over to L2FrameTrace, which
 * appends the address, the control bytes and the decoded frame. Both append to the caller's
 * TraceText, whose pieces drop what no longer fits and leave the text terminated. The L2Context is
 * only read here, so the sequence variables printed are the ones in force before layer 2 handles
 * the message.
 */
#include "x75port/l2/l2_frame_trace.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "x75port/x75port.h"

namespace x75 {

namespace {

struct SignalName {
    std::uint8_t code;
    const char* text;
};
// A signal code that is not in this table adds nothing after "DDATA_I: ".
constexpr SignalName kSignalNames[] = {
    {PC_X75INI_R, "PC_X75INI_R: "},
    {PC_PDATA_R, "PC_PDATA_R: "},
    {PC_TRACE_INFO_TEXT, "PC_TRACE_INFO_TEXT: "},
    {PC_PDATA_I, "PC_PDATA_I: "},
    {PC_PACTIV_I, "PC_PACTIV_I: "},
    {PC_PDEACT_I, "PC_PDEACT_I: "},
    {PC_L1_STATUS_I, "PC_L1_STATUS_I: "},
    {PC_MEASURE_PROTOCOL, "PC_MEASURE_PROTOCOL: "},
    {PC_MEASURE_PROTOCOL_CF_STATUS, "PC_MEASURE_PROTOCOL_CF_STATUS: "},
};

}  // namespace

// Each piece works on a local copy of the length: stores through char may
// alias any member, which would make the compiler reload it for every byte.
TraceText& TraceText::Str(const char* text) {
    std::size_t at = used_;
    while (*text != '\0' && at < kSize - 1) text_[at++] = *text++;
    // `at` stops at kSize - 1 at the latest, so the terminator always has a place.
    text_[at] = '\0';
    used_ = at;
    return *this;
}

TraceText& TraceText::Hex(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::size_t at = used_;
    for (const char c : {'0', 'x'}) {
        if (at < kSize - 1) text_[at++] = c;
    }
    // Goes from the highest digit down: 0x6F with two digits gives 6 (shift 4), then F (shift 0).
    // Bits above the requested digits are dropped, so 0x16F would print the same. `digits` must
    // not exceed 8, or the shift would reach the width of the value.
    for (int i = digits - 1; i >= 0 && at < kSize - 1; --i) text_[at++] = kDigits[(value >> (4 * i)) & 0xF];
    text_[at] = '\0';
    used_ = at;
    return *this;
}

TraceText& TraceText::Dec(unsigned value, int width) {
    // digits10 counts the digits that every value can hold, 9 for 32 bits; the largest value,
    // 4294967295, needs one more.
    char digits[std::numeric_limits<unsigned>::digits10 + 1];
    int n = 0;
    // Runs at least once, so 0 yields a digit. The digits come out lowest first and are therefore
    // copied backwards below.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t at = used_;
    // Dec(7, 3) pads with two spaces; a number wider than `width` gets none and is not shortened.
    for (int pad = width - n; pad > 0 && at < kSize - 1; --pad) text_[at++] = ' ';
    while (n > 0 && at < kSize - 1) text_[at++] = digits[--n];
    text_[at] = '\0';
    used_ = at;
    return *this;
}

void L2FrameTrace(const MessageBuffer& message, const L2Context& l2, TraceText& text) {
    const std::uint8_t* f = message.payload;
    // The second control byte is printed for every frame; a buffer always has room for it.
    text.Str("ADR: ").Hex(f[kPayloadAddress], 2).Str(" CTRL: ").Hex(f[kPayloadControl1], 2).Str(" ");
    text.Hex(f[kPayloadControl2], 2).Str(" ");
    // The same decoder and profile as in l2_state_machine, so the line names the class that the
    // state machine acts on.
    const L2Frame d = l2_decode_frame(f, message.length, *l2.profile);
    switch (d.kind) {
    case FS_SABME: text.Str("SABME P=").Dec(d.pf, 1); break;
    case FS_DM: text.Str("DM    F=").Dec(d.pf, 1); break;
    case FS_DISC: text.Str("DISC  P=").Dec(d.pf, 1); break;
    case FS_UA: text.Str("UA    F=").Dec(d.pf, 1); break;
    case FS_FRMR: text.Str("FRMR  F=").Dec(d.pf, 1); break;
    case FS_RR: text.Str("RR    P/F=").Dec(d.pf, 1).Str("  N(R)=").Dec(d.nr, 3).Str(" "); break;
    case FS_RNR: text.Str("RNR   P/F=").Dec(d.pf, 1).Str("  N(R)=").Dec(d.nr, 3); break;
    case FS_REJ: text.Str("REJ   P/F=").Dec(d.pf, 1).Str("  N(R)=").Dec(d.nr, 3); break;
    // Our own variables stand beside the frame's numbers: an N(S) that differs from V(R) shows a
    // frame out of sequence.
    case FS_I:
        text.Str("I     P=").Dec(d.pf, 1).Str("    N(R)=").Dec(d.nr, 3).Str("  N(S)=").Dec(d.ns, 3);
        text.Str("  V(A)=").Dec(l2.va, 3).Str("  V(R)=").Dec(l2.vr, 3).Str("  V(S)=").Dec(l2.vs, 3);
        break;
    case FS_REESTABL: text.Str("FS_REESTABL"); break;
    default: text.Str("FS_IGNORE"); break;
    }
}

void FormatMessageTrace(const MessageBuffer& message, const L2Context& l2, std::uint8_t layer3State, TraceText& text) {
    switch (message.destination) {
    case kSlotCodec: text.Str("L1 rec:     "); break;
    case kSlotLayer2: text.Str("L2 rec: S").Dec(l2.state, 1).Str(": "); break;
    case kSlotLayer3: text.Str("L3 rec: S").Dec(layer3State, 1).Str(": "); break;
    default: break;
    }
    switch (message.code) {
    case MSG_EXPIRY: {
        ExpiryData expiry{};
        // A message too short for the whole record leaves `expiry` as initialised instead of
        // reading past the message's length.
        if (message.length >= kPayloadData + sizeof expiry) std::memcpy(&expiry, message.payload + kPayloadData, sizeof expiry);
        text.Str("EXPIRY: ").Hex(static_cast<std::uint32_t>(expiry.id), 8).Str(" ");
        break;
    }
    case MSG_RELEAS_R: text.Str("RELEAS_R"); break;
    case MSG_ESTABL_I: text.Str("ESTABL_I"); break;
    case MSG_RELEAS_I: text.Str("RELEAS_I"); break;
    case MSG_RELEAS_C: text.Str("RELEAS_C"); break;
    case MSG_ACK_PEN: text.Str("ACK_PEN "); break;
    case MSG_PDATA_R:
        text.Str("PDATA_R: ");
        L2FrameTrace(message, l2, text);
        break;
    case MSG_PDATA_I:
        text.Str("PDATA_I: ");
        L2FrameTrace(message, l2, text);
        break;
    case MSG_DDATA_I:
        text.Str("DDATA_I: ");
        // The signal code is read only if the message is long enough to contain it.
        if (message.length > kPayloadSignalCode) {
            for (const SignalName& s : kSignalNames) {
                if (s.code == message.payload[kPayloadSignalCode]) text.Str(s.text);
            }
        }
        break;
    default: break;
    }
    text.Str("\n");
}

}  // namespace x75
