#pragma once
// COM ports of the machine: a quick probe of one port by number, and the
// list of ports with friendly names and descriptions that GetDevName uses.
// Numbers become devices through the per-user port map (platform/port_map.h).
#include <cstddef>
#include <string>
#include <vector>

#include "x75port/profile.h"

namespace x75 {

enum ProbeResult : int {
    kProbeAbsent = 0,   // no such device, or it cannot be opened
    kProbeOpens = 1,
    kProbeInUse = 2,    // the port exists but another holder has it
    kProbeBadArguments = 3,
};

// The name buffer must hold at least this much.
inline constexpr std::size_t kProbeNameSize = 8;

// Writes "COM<port>" into `name` and tries to open the port for exclusive use.
int ProbeComPort(int port, char* name, std::size_t size);

struct PortInfo {
    std::string devicePath;
    std::string portName;      // "COM3"
    std::string friendlyName;  // "Maker Serial Cable (COM3)"
    int usb = 0;               // 1 when the port hangs on a USB device
    std::string description;   // "Maker Serial Cable"
};

// Fills `list` with the mapped ports and the on-board ports present; with
// `probe` drops every port that cannot be opened now.
void EnumComPorts(std::vector<PortInfo>& list, bool probe);

// "COM<port>", with the port's description in brackets when the profile
// adds descriptions and the port list knows the port; cut to fit `size`
// (bytes, the terminating zero included). 0 when not even the plain name fits.
int GetDevName(int port, char* text, std::size_t size, const Profile& profile);

// The same with a given port list (tests).
int GetDevName(int port, char* text, std::size_t size, const std::vector<PortInfo>& list);

}  // namespace x75
