/*
 * Checks what C callers pass in, finds the device by the port number inside the id, and forwards
 * the call to it. CreateDevice starts a device before it enters the table, and CloseDevice removes
 * it from the table before closing it, so other calls find only devices that have started and are
 * not yet being closed.
 */
#include "x75port/device/link_api.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "x75port/serial/com_ports.h"

namespace x75 {

namespace {
constexpr std::uint32_t kAllDevicesMask = 0xFF00FFFFu;  // bytes 0, 1 and 3; byte 2 is not compared
}  // namespace

LinkApi::LinkApi(const Profile& profile, platform::Clock& clock)
    : profile_(profile), clock_(clock), devices_(static_cast<std::size_t>(profile.deviceSlots)) {}

// Byte 2 is where delivered trace records carry their source map mark, so it must not affect the
// match.
bool LinkApi::IsAllDevices(DeviceIdValue id) { return (id & kAllDevicesMask) == (X75_ALL_DEVICES & kAllDevicesMask); }

std::uint32_t LinkApi::GetDevices(std::uint8_t* buffer, std::uint32_t count) const {
    if (buffer == nullptr) return 0;
    std::uint32_t written = 0;
    // Slot 0 is never probed and the last usable port is one below the slot count: 17 slots give
    // ports 1 to 16.
    const int highest = std::min(kHighestPort, profile_.deviceSlots - 1);
    for (int n = 1; n <= highest && written < count; ++n) {
        char name[kProbeNameSize];
        if (ProbeComPort(n, name, sizeof name) != kProbeOpens) continue;
        const DeviceIdValue id = MakeDeviceId(static_cast<std::uint8_t>(n));
        // count is in records, not bytes. Only the id at the start of each record is written; with
        // a record size of 8, the third id goes to offset 16 and bytes 20 to 23 keep what the
        // caller had there.
        std::uint8_t* entry = buffer + written * profile_.deviceRecordSize;
        platform::PutU32(std::span(entry, kDeviceRecordIdBytes), 0, id);
        ++written;
    }
    return written;
}

std::int32_t LinkApi::GetDevName(DeviceIdValue id, char* text, std::uint32_t size) const {
    if (DeviceIdPort(id) >= profile_.deviceSlots) return 0;
    return x75::GetDevName(DeviceIdPort(id), text, size, profile_);
}

std::int32_t LinkApi::GetNameOfClass(char* text, std::uint32_t size) {
    // The name has 16 characters and its final zero makes 17, so a size of 16 is refused and 17 is
    // enough.
    if (text == nullptr || size <= sizeof kClassName - 1) return 0;
    std::memcpy(text, kClassName, sizeof kClassName);
    return 1;
}

std::int32_t LinkApi::CreateDevice(DeviceIdValue id, std::uintptr_t userData, SignalCallback trace,
                                   SignalCallback meas) {
    const std::uint8_t port = DeviceIdPort(id);
    if (port == 0 || port >= profile_.deviceSlots) return 0;
    if (devices_.Get(port)) return port;  // one device per port: the first callbacks stay
    auto device = std::make_shared<CSerialWrapper>(id, profile_, clock_);
    if (device->Start(userData, trace, meas) == 0) return 0;  // destroyed here: threads stopped, port closed
    // Another thread may have filled the slot since the check above; Insert decides under the
    // table's lock, and the loser is closed.
    if (!devices_.Insert(port, device)) {
        device->Close();
        return 0;
    }
    return port;
}

std::int32_t LinkApi::CloseDevice(DeviceIdValue id) {
    // Succeeds even when no device is open, unlike closing a single port.
    if (IsAllDevices(id)) {
        for (auto& device : devices_.TakeAll()) device->Close();
        return 1;
    }
    auto device = devices_.Take(DeviceIdPort(id));
    if (!device) return 0;
    device->Close();
    return 1;
}

std::int32_t LinkApi::EnableTracing(DeviceIdValue id, std::int32_t enable) {
    auto device = devices_.Get(DeviceIdPort(id));
    if (!device) return 0;
    device->EnableTracing(enable != 0);
    return 1;
}

std::int32_t LinkApi::GetSavedSignal(DeviceIdValue id, std::int32_t code, std::uint8_t* buffer,
                                     std::int32_t size) const {
    auto device = devices_.Get(DeviceIdPort(id));
    if (!device || buffer == nullptr || size < 0) return 0;
    return device->GetSavedSignal(static_cast<std::uint8_t>(code), {buffer, static_cast<std::size_t>(size)}) ? 1 : 0;
}

std::int32_t LinkApi::SndSignal(const SignalRecord* record) {
    if (record == nullptr) return 0;
    auto device = devices_.Get(DeviceIdPort(record->deviceId));
    return device ? device->SndSig(record) : 0;
}

}  // namespace x75
