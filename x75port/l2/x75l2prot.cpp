/*
 * Connects the layer 2 engine to the runtime: the handler gets the engine's context as its data,
 * so messages change the same state that the message trace prints.
 */
#include "x75port/l2/x75l2prot.h"

#include "x75port/l2/baud_rate_table.h"
#include "x75port/l2/l2_frame_trace.h"

namespace x75 {

CX75L2Prot::CX75L2Prot(const Profile& profile, platform::Clock& clock) : CSerLayer3(profile, clock) {
    l2_init(&l2_, this, profile);
    RegisterInstance(kSlotLayer2, this, &CX75L2Prot::Handler, &l2_);
    // This posts to kSlotLayer2, so the context and the handler must be in place first.
    ConfigureL2(kInitialLayer2Row);
}

CX75L2Prot::~CX75L2Prot() {
    // No expiry may reach the engine while its queues go.
    StopTimerThread();
    l2_release_queues(&l2_);
}

void CX75L2Prot::Handler(void*, MessageBuffer* message, void* data) {
    l2_handle_message(message, static_cast<L2Context*>(data));
}

void CX75L2Prot::TraceMessage(const MessageBuffer& message) {
    TraceText text;
    FormatMessageTrace(message, l2_, Layer3State(), text);
    Trace(kTraceMessages, text.c_str());
}

}  // namespace x75
