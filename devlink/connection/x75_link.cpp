// The connection's link in the library's own build: the exports of
// libx75port.so, bound when the library is loaded.
#include "devlink/connection/link.h"

namespace devlink {
namespace {

class X75Link final : public Link {
public:
    std::uint32_t GetDevices(void* buffer, std::uint32_t count) override {
        return ::GetDevices(static_cast<DeviceRecord*>(buffer), count);
    }
    std::int32_t CreateDevice(DeviceIdValue id, std::uintptr_t userData, SignalCallback trace,
                              SignalCallback measurement) override {
        return ::CreateDevice(id, userData, trace, measurement);
    }
    std::int32_t CloseDevice(DeviceIdValue id) override { return ::CloseDevice(id); }
    std::int32_t GetSavedSignal(DeviceIdValue id, std::int32_t code, std::uint8_t* buffer,
                                std::int32_t size) override {
        return ::GetSavedSignal(id, code, buffer, size);
    }
    std::int32_t SndSignal(const SignalRecord* record) override { return ::SndSignal(record); }
    std::uint32_t Version() override { return ::Version(); }
};

}  // namespace

Link& LibraryLink() {
    static X75Link link;
    return link;
}

}  // namespace devlink
