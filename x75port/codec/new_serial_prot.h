#pragma once
// The serial frame codec of a device: protocol instance 1 of its runtime.
// Received X.75 frames go to layer 2 as PDATA_I messages; PDATA_R messages
// from layer 2 leave as serial frames of type 0x40. Every good frame tells
// the device the link status (which the device keeps and reports).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "x75port/codec/serial_prot.h"
#include "x75port/runtime/protocol_runtime.h"
#include "x75port/serial/com_port_access.h"

namespace x75 {

class CNewSerialProt : public CSerialProt {
public:
    CNewSerialProt(const Profile& profile, CodecDevice& device, CWin32Protos& runtime, ComPortAccess& port);

    // Registers OnMessage as protocol instance 1.
    void Register();

    // One receive step on the first n = Need() bytes; returns how many to drop.
    std::size_t ParseFrame(std::uint8_t* bytes, std::size_t n);
    // The receive loop over the port's buffer, then one run of the stack.
    // 0 when the buffer could not be read (the port is then cleaned).
    int ProcessData();

    // The serial frame around an X.75 frame of n bytes into `out` (n + 7
    // bytes); 0 when `out` is too small. Counts the send counter on.
    std::size_t BuildFrame(const std::uint8_t* frame, std::size_t n, std::uint8_t* out, std::size_t outSize);
    void OnMessage(MessageBuffer* message);
    // A class-1 message holding n bytes from the address byte on; nullptr
    // when no buffer is free for it.
    MessageBuffer* MakeMessage(std::uint8_t code, const std::uint8_t* bytes, std::size_t n);

    void SendLineStatus(bool framesOk, bool force) { device_.SendLineStatus(framesOk, force); }
    std::uint8_t SendCounter() const { return sendCounter_; }

private:
    static void Handler(void* object, MessageBuffer* message, void* data);
    std::size_t X75BodyStep(const std::uint8_t* bytes, std::size_t n);

    CWin32Protos& runtime_;
    ComPortAccess& port_;
    std::uint8_t sendCounter_ = 0;
    std::vector<std::uint8_t> receiveStep_;  // headroom + the largest step; receive loop only
    std::vector<std::uint8_t> sendFrame_;    // the largest frame; handler only
};

}  // namespace x75
