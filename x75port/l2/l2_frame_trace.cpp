#include "x75port/l2/l2_frame_trace.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace x75 {

namespace {

struct SignalName {
    std::uint8_t code;
    const char* text;
};
constexpr SignalName kSignalNames[] = {
    {0x34, "PC_X75INI_R: "},        {0x50, "PC_PDATA_R: "},  {0x51, "PC_TRACE_INFO_TEXT: "},
    {0x60, "PC_PDATA_I: "},         {0x66, "PC_PACTIV_I: "}, {0x67, "PC_PDEACT_I: "},
    {0xF1, "PC_L1_STATUS_I: "},     {0xFD, "PC_MEASURE_PROTOCOL: "},
    {0xFE, "PC_MEASURE_PROTOCOL_CF_STATUS: "},
};

}  // namespace

void TraceText::Append(const char* format, ...) {
    if (used_ >= kSize - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text_ + used_, kSize - used_, format, args);
    va_end(args);
    if (n > 0) used_ = std::min(kSize - 1, used_ + static_cast<std::size_t>(n));
}

void L2FrameTrace(const MessageBuffer& message, const L2Context& l2, TraceText& text) {
    const std::uint8_t* f = message.payload;
    // The second control byte is printed for every frame; a buffer always has room for it.
    text.Append("ADR: 0x%02X CTRL: 0x%02X 0x%02X ", f[kPayloadAddress], f[kPayloadControl1], f[kPayloadControl2]);
    const L2Frame d = l2_decode_frame(f, message.length, *l2.profile);
    switch (d.kind) {
    case FS_SABME: text.Append("SABME P=%1d", d.pf); break;
    case FS_DM: text.Append("DM    F=%1d", d.pf); break;
    case FS_DISC: text.Append("DISC  P=%1d", d.pf); break;
    case FS_UA: text.Append("UA    F=%1d", d.pf); break;
    case FS_FRMR: text.Append("FRMR  F=%1d", d.pf); break;
    case FS_RR: text.Append("RR    P/F=%1d  N(R)=%3d ", d.pf, d.nr); break;
    case FS_RNR: text.Append("RNR   P/F=%1d  N(R)=%3d", d.pf, d.nr); break;
    case FS_REJ: text.Append("REJ   P/F=%1d  N(R)=%3d", d.pf, d.nr); break;
    case FS_I:
        text.Append("I     P=%1d    N(R)=%3d  N(S)=%3d  V(A)=%3d  V(R)=%3d  V(S)=%3d", d.pf, d.nr, d.ns, l2.va, l2.vr,
                    l2.vs);
        break;
    case FS_REESTABL: text.Append("FS_REESTABL"); break;
    default: text.Append("FS_IGNORE"); break;
    }
}

void FormatMessageTrace(const MessageBuffer& message, const L2Context& l2, std::uint8_t layer3State, TraceText& text) {
    switch (message.destination) {
    case kSlotCodec: text.Append("L1 rec:     "); break;
    case kSlotLayer2: text.Append("L2 rec: S%1d: ", l2.state); break;
    case kSlotLayer3: text.Append("L3 rec: S%1d: ", layer3State); break;
    default: break;
    }
    switch (message.code) {
    case MSG_EXPIRY: {
        ExpiryData expiry{};
        if (message.length >= kPayloadData + sizeof expiry) std::memcpy(&expiry, message.payload + kPayloadData, sizeof expiry);
        text.Append("EXPIRY: 0x%08X ", static_cast<unsigned>(expiry.id));
        break;
    }
    case MSG_RELEAS_R: text.Append("RELEAS_R"); break;
    case MSG_ESTABL_I: text.Append("ESTABL_I"); break;
    case MSG_RELEAS_I: text.Append("RELEAS_I"); break;
    case MSG_RELEAS_C: text.Append("RELEAS_C"); break;
    case MSG_ACK_PEN: text.Append("ACK_PEN "); break;
    case MSG_PDATA_R:
        text.Append("PDATA_R: ");
        L2FrameTrace(message, l2, text);
        break;
    case MSG_PDATA_I:
        text.Append("PDATA_I: ");
        L2FrameTrace(message, l2, text);
        break;
    case MSG_DDATA_I:
        text.Append("DDATA_I: ");
        if (message.length > kPayloadSignalCode) {
            for (const SignalName& s : kSignalNames) {
                if (s.code == message.payload[kPayloadSignalCode]) text.Append("%s", s.text);
            }
        }
        break;
    default: break;
    }
    text.Append("\n");
}

}  // namespace x75
