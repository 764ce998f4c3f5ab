// The connection's link while the build has no link library: no device is
// ever found, so every connection attempt fails cleanly.
#include "devlink/connection/link.h"

namespace devlink {
namespace {

class NoLink final : public Link {
public:
    std::uint32_t GetDevices(void*, std::uint32_t) override { return 0; }
    std::int32_t CreateDevice(DeviceIdValue, std::uintptr_t, SignalCallback, SignalCallback) override { return 0; }
    std::int32_t CloseDevice(DeviceIdValue) override { return 0; }
    std::int32_t GetSavedSignal(DeviceIdValue, std::int32_t, std::uint8_t*, std::int32_t) override { return 0; }
    std::int32_t SndSignal(const SignalRecord*) override { return 0; }
};

}  // namespace

Link& LibraryLink() {
    static NoLink link;
    return link;
}

}  // namespace devlink
