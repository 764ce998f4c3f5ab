#pragma once
// What the frame codec reports to its device: trace texts, the device
// signals of the older frame types, and the link status, which it builds as
// a device signal itself. The device object implements it; tests use fakes.
#include <cstddef>
#include <cstdint>

namespace x75 {

// Bytes kept free in front of every signal handed to the device, so it can
// write a record header there instead of copying the signal.
inline constexpr std::size_t kSignalHeadroom = 20;

class CodecDevice {
public:
    virtual ~CodecDevice() = default;

    virtual void Trace(std::uint32_t level, const char* text) = 0;
    // A trace-kind device signal (older mode 1, and the link status): `size`
    // bytes from its code on, with kSignalHeadroom writable bytes before it.
    // Called on the thread that runs the receive loop or the stack, without
    // the runner lock for frames of the older modes.
    virtual void OnReceiveTrace(std::uint8_t* signal, std::size_t size) = 0;
    // A measurement signal of older modes 2 and 3, laid out likewise.
    virtual void OnReceiveMeasProt(std::uint8_t* signal, std::size_t size) = 0;
    // Whether serial layer 3 has the link connected (link status 1, else 2).
    virtual bool IsLinkConnected() const = 0;
};

}  // namespace x75
