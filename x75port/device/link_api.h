/*
 * Results are integers in which 0 means failure or nothing found; CreateDevice returns the port
 * number on success, which is why port 0 cannot be used.
 */
#pragma once
// The link API's behaviour for one build profile; the exported C functions
// forward to the library's one instance.
#include <cstdint>

#include "x75port/device/instance_array.h"
#include "x75port/x75port.h"

namespace x75 {

class LinkApi {
public:
    static constexpr std::size_t kDeviceRecordIdBytes = 4;
    static constexpr int kHighestPort = 255;
    static constexpr char kClassName[] = "Serial Interface";

    explicit LinkApi(const Profile& profile, platform::Clock& clock = platform::Clock::Default());

    std::uint32_t Version() const { return profile_.version; }
    std::uint32_t GetDevices(std::uint8_t* buffer, std::uint32_t count) const;
    std::int32_t GetDevName(DeviceIdValue id, char* text, std::uint32_t size) const;
    static std::int32_t GetNameOfClass(char* text, std::uint32_t size);
    std::int32_t CreateDevice(DeviceIdValue id, std::uintptr_t userData, SignalCallback trace, SignalCallback meas);
    std::int32_t CloseDevice(DeviceIdValue id);
    std::int32_t EnableTracing(DeviceIdValue id, std::int32_t enable);
    std::int32_t GetSavedSignal(DeviceIdValue id, std::int32_t code, std::uint8_t* buffer, std::int32_t size) const;
    std::int32_t SndSignal(const SignalRecord* record);

    // The pointer keeps the device alive even if CloseDevice removes it meanwhile; it is null for
    // an empty slot or a port out of range.
    std::shared_ptr<CSerialWrapper> Device(std::size_t port) const { return devices_.Get(port); }

private:
    static bool IsAllDevices(DeviceIdValue id);

    // The profile and the clock are held by reference and must outlive this object.
    const Profile& profile_;
    platform::Clock& clock_;
    // Its destructor closes the devices that are still open.
    CInstanceArray devices_;
};

}  // namespace x75
