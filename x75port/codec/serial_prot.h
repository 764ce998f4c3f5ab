#pragma once
// The receiving half of the serial frame codec and the older frame types:
// a resynchronising scan for frame headers, the checks of a frame's body,
// and the older-mode signals, which go to the device directly.
#include <cstddef>
#include <cstdint>

#include "x75port/codec/codec_device.h"
#include "x75port/codec/serial_frame.h"
#include "x75port/profile.h"

namespace x75 {

class CSerialProt {
public:
    enum State : int {
        kStateResync = -1,
        kStateHeader = 0,
        kStateOlder1 = 1,
        kStateOlder2 = 2,
        kStateOlder3 = 3,
        kStateX75Body = 4,
    };

    CSerialProt(const Profile& profile, CodecDevice& device);
    virtual ~CSerialProt() = default;
    CSerialProt(const CSerialProt&) = delete;
    CSerialProt& operator=(const CSerialProt&) = delete;

    int State() const { return state_; }
    std::size_t Need() const { return need_; }

    // Puts the receiver into resynchronisation and traces the error.
    virtual void OnReceiveError(int code);

protected:
    // One header (5 bytes): returns the bytes to drop: 5 for a good header,
    // else 1, so the scan goes on at the next byte.
    std::size_t HeaderStep(const std::uint8_t* bytes);
    // End byte and checksum of a body of n = L bytes; reports error 4 or 5.
    bool BodyIntact(const std::uint8_t* bytes, std::size_t n);
    // An older-mode body: the signal goes to the device. Returns the bytes to drop.
    std::size_t OlderModeBodyStep(std::uint8_t* bytes, std::size_t n);
    void ExpectHeader();

    const Profile& profile_;
    CodecDevice& device_;
    int state_ = kStateHeader;
    std::size_t need_ = kFrameHeaderSize;
    std::uint8_t headerSum_ = 0;
};

}  // namespace x75
