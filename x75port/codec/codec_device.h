#pragma once
// What the frame codec reports to its device: trace texts, the device
// signals of the older frame types, and the link status. The device object
// implements it; tests use fakes.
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
    // Whether a text at `level` would reach anyone; texts are formatted only then.
    virtual bool WantsTrace(std::uint32_t level) const { return true; }
    // A trace-kind device signal (older mode 1): `size` bytes from its code
    // on, with kSignalHeadroom writable bytes before it.
    // Called on the thread that runs the receive loop or the stack, without
    // the runner lock for frames of the older modes.
    virtual void OnReceiveTrace(std::uint8_t* signal, std::size_t size) = 0;
    // A measurement signal of older modes 2 and 3, laid out likewise.
    virtual void OnReceiveMeasProt(std::uint8_t* signal, std::size_t size) = 0;
    // Frames arrived: X.75 frames (framesOk, status 1 or 2 by the state of
    // serial layer 3) or older-mode frames (status 3). The device reports the
    // status to its caller when it differs from the last one, or when forced.
    virtual void SendLineStatus(bool framesOk, bool force) = 0;
};

}  // namespace x75
