#pragma once
// Layer 2 inside a device's runtime: owns the engine's context, registers
// the engine as protocol instance 2 and configures it at construction with
// row 5 of the baud-rate table (the port itself starts at the default rate;
// the first baud change or fallback replaces these values). Also writes the
// message trace for every message the runtime dispatches.
#include "x75port/l2/l2.h"
#include "x75port/l3/ser_layer3.h"

namespace x75 {

class CX75L2Prot : public CSerLayer3 {
public:
    explicit CX75L2Prot(const Profile& profile = kNewBuild, platform::Clock& clock = platform::Clock::Default());
    ~CX75L2Prot() override;

    // For tests and the link status: read inside the stack or while it is idle.
    const L2Context& Layer2() const { return l2_; }

protected:
    void TraceMessage(const MessageBuffer& message) override;

private:
    static void Handler(void* object, MessageBuffer* message, void* data);

    L2Context l2_;
};

}  // namespace x75
