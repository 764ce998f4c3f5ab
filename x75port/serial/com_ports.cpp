/*
 * Gives serial devices COM numbers and names, and tells whether a port can be opened. EnumComPorts
 * lists the mapped ports first and then adds the on-board ones that the map has not taken, with
 * optional probing to drop what does not open. GetDevName writes a port's name into a caller's
 * buffer and adds the description from such a list when there is room. The overload that takes a
 * profile builds that list once and shares it between later calls.
 */
#include "x75port/serial/com_ports.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/port_map.h"
#include "platform/serial_port.h"

namespace x75 {

namespace {

constexpr char kDescriptionOpen[] = " [";
constexpr char kDescriptionClose[] = "]";
constexpr char kDescriptionCut[] = ".]";
// Room the full form keeps beyond the text and the description, and the
// room the cut form keeps; both as the suite sizes them.
constexpr std::size_t kFullFormReserve = 7;
// One more than the full form's reserve, for the extra dot in the closing text.
constexpr std::size_t kCutFormReserve = 8;

std::string ComName(int port) { return platform::kComPrefix + std::to_string(port); }

// A friendly name as the port list shows it: "<description> (COMn)".
std::string FriendlyName(const std::string& description, const std::string& portName) {
    return description.empty() ? std::string() : description + " (" + portName + ")";
}

// Never cut inside a multi-byte character.
std::size_t CharacterBoundary(const std::string& text, std::size_t n) {
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). In a text of
    // one two-byte character a cut at 1 moves back to 0, so the character is dropped whole.
    return n;
}

}  // namespace

int ProbeComPort(int port, char* name, std::size_t size) {
    if (name == nullptr || size < kProbeNameSize) return kProbeBadArguments;
    // Written before the lookup, so the caller has the name even when the port turns out to be
    // absent.
    std::snprintf(name, size, "%s%d", platform::kComPrefix, port);
    const std::string path = platform::ComPortPath(port);
    if (path.empty()) return kProbeAbsent;
    platform::SerialPort probe;
    switch (probe.Open(path)) {
        case 0: return kProbeOpens;
        case EBUSY:
        case EACCES:
        // These errors mean that the device exists but cannot be had now, unlike the others, which
        // count as absent.
        case EPERM: return kProbeInUse;
        default: return kProbeAbsent;
    }
}

void EnumComPorts(std::vector<PortInfo>& list, bool probe) {
    list.clear();
    const std::vector<platform::SerialDeviceInfo> devices = platform::ListSerialDevices();
    // Points into devices, which must stay unchanged while the map is in use.
    std::map<std::string, const platform::SerialDeviceInfo*> byPath;
    for (const auto& d : devices) byPath[d.devicePath] = &d;

    std::vector<std::string> mappedTargets;
    std::vector<int> mapped = platform::MappedComPorts();
    for (int port : mapped) {
        PortInfo info{platform::ComPortPath(port), ComName(port), {}, 0, {}};
        std::error_code ec;
        // A mapped path may be a link, so it is resolved to the real device before the lookup.
        // With the error code the call does not throw; a path that cannot be resolved still leaves
        // its port in the list.
        const std::string target = std::filesystem::canonical(info.devicePath, ec).string();
        mappedTargets.push_back(target);
        if (auto it = byPath.find(target); it != byPath.end()) {
            info.usb = it->second->usb ? 1 : 0;
            info.description = it->second->description;
            info.friendlyName = FriendlyName(info.description, info.portName);
        }
        list.push_back(std::move(info));
    }
    // On-board ports keep their natural numbers unless the map took them.
    constexpr char kOnBoardPrefix[] = "ttyS";
    for (const auto& d : devices) {
        if (d.node.rfind(kOnBoardPrefix, 0) != 0) continue;
        // On-board nodes count from 0 and COM ports from 1, so ttyS0 becomes port 1.
        const int port = std::atoi(d.node.c_str() + sizeof kOnBoardPrefix - 1) + 1;
        // Skips a device when its number is already used by the map, and also when the map lists
        // the same device under another number.
        bool taken = std::find(mapped.begin(), mapped.end(), port) != mapped.end() ||
                     std::find(mappedTargets.begin(), mappedTargets.end(), d.devicePath) != mappedTargets.end();
        if (taken) continue;
        list.push_back({d.devicePath, ComName(port), FriendlyName(d.description, ComName(port)), d.usb ? 1 : 0,
                        d.description});
    }

    for (auto it = list.begin(); it != list.end();) {
        if (probe) {
            platform::SerialPort port;
            if (port.Open(it->devicePath) != 0) {
                // erase returns the entry after the removed one, so the loop goes on without
                // stepping.
                it = list.erase(it);
                continue;
            }
        }
        // A port without a description ends up with its plain port name as both friendly name and
        // description.
        if (it->friendlyName.empty()) it->friendlyName = it->portName;
        if (it->description.empty()) {
            it->description = it->friendlyName;
            const std::size_t open = it->description.find(" (");
            if (open != std::string::npos && open > 0 && it->description.back() == ')') it->description.resize(open);
        }
        ++it;
    }
}

int GetDevName(int port, char* text, std::size_t size, const std::vector<PortInfo>& list) {
    const std::string name = ComName(port);
    // Returns 0 and leaves the buffer untouched when even the plain name and its terminator do not
    // fit.
    if (text == nullptr || size < name.size() + 1) return 0;
    // Stored first, so the plain name is the result when no entry matches or a description has no
    // room.
    std::memcpy(text, name.c_str(), name.size() + 1);
    for (const PortInfo& entry : list) {
        if (entry.friendlyName.find(name) == std::string::npos) continue;
        std::string out = name + kDescriptionOpen;
        const std::string& description = entry.description;
        // With size 32 and a six-byte start such as "COM3 [", descriptions of up to 19 bytes are
        // written in full. A longer one is cut to at most 18 bytes, which makes 26 with the
        // closing text and leaves room for the terminator.
        if (size >= out.size() + description.size() + kFullFormReserve) {
            out += description + kDescriptionClose;
        } else if (size >= out.size() + kCutFormReserve) {
            out += description.substr(0, CharacterBoundary(description, size - out.size() - kCutFormReserve));
            out += kDescriptionCut;
        } else {
            break;  // no room for a description: the plain name stands
        }
        std::memcpy(text, out.c_str(), out.size() + 1);
        break;
    }
    return 1;
}

int GetDevName(int port, char* text, std::size_t size, const Profile& profile) {
    // An empty list matches nothing, so such a profile gets the plain name without any port being
    // probed.
    if (!profile.portDescriptions) return GetDevName(port, text, size, std::vector<PortInfo>{});
    // Built once per process, with probing, on first use.
    static std::vector<PortInfo> list;
    static std::once_flag built;
    // Callers that arrive during the first build wait for it, and afterwards the list is only
    // read, so it needs no lock. Ports that appear later are not picked up.
    std::call_once(built, [] { EnumComPorts(list, true); });
    return GetDevName(port, text, size, list);
}

}  // namespace x75
