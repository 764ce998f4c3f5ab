#pragma once
// The calls of the link library that a tester connection uses. The
// library's own build binds the real exports (x75_link.cpp); tests put a
// fake link in their place.
//
// The link library's rule for callbacks: after CloseDevice returns, no
// callback runs or starts for that device, and CloseDevice waits for a
// running one. So a callback for a device being closed must return promptly,
// never waiting for a lock that the closing thread holds.
#include <cstdint>

#include "x75port/x75port.h"

namespace devlink {

class Link {
public:
    virtual ~Link() = default;
    // Writes at most `count` device records of the link's record size into `buffer`.
    virtual std::uint32_t GetDevices(void* buffer, std::uint32_t count) = 0;
    // The port number, or 0 when the device cannot be created.
    virtual std::int32_t CreateDevice(DeviceIdValue id, std::uintptr_t userData, SignalCallback trace,
                                      SignalCallback measurement) = 0;
    virtual std::int32_t CloseDevice(DeviceIdValue id) = 0;
    virtual std::int32_t GetSavedSignal(DeviceIdValue id, std::int32_t code, std::uint8_t* buffer,
                                        std::int32_t size) = 0;
    // 1 when queued for the tester, 0 when not sent.
    virtual std::int32_t SndSignal(const SignalRecord* record) = 0;
    // The link library's version (major << 16 | minor); 0 when there is none.
    virtual std::uint32_t Version() { return 0; }
};

// The link of the library's own build: the link library's exports when it is
// linked in, else a link that finds no device.
Link& LibraryLink();

}  // namespace devlink
