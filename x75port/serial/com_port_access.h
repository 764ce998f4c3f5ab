#pragma once
// What the frame codec needs of its COM port: the receive buffer, the
// writer and the current rate. CSerialThread provides it; tests use fakes.
#include <cstddef>
#include <cstdint>

namespace x75 {

class ComPortAccess {
public:
    virtual ~ComPortAccess() = default;
    // Copies the first n buffered bytes without taking them; false when fewer are buffered.
    virtual bool AccessReadBuffer(std::uint8_t* destination, std::size_t n) = 0;
    // Takes n bytes; returns the bytes left (0 and an empty buffer when fewer were buffered).
    virtual std::size_t ConsumeReadBuffer(std::size_t n) = 0;
    virtual std::size_t GetReadBufferSize() = 0;
    // Drops what waits in the port and the receive buffer; `flush` first sends what is pending.
    virtual void CleanComPort(bool flush) = 0;
    // Queues bytes for the line; false when the port is stopped or the write failed.
    virtual bool SetWriteBuffer(const std::uint8_t* data, std::size_t n) = 0;
    virtual std::uint32_t CurrentBaudRate() const = 0;
};

}  // namespace x75
