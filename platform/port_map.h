#pragma once
// COM port numbers on Linux. A per-user port map turns a number into a
// device: a folder of symbolic links named COM1, COM2, ... (for example
// COM3 -> /dev/ttyUSB0). The folder is $LINTOR_PORTS when set, else
// $XDG_CONFIG_HOME/lintor/ports (~/.config/lintor/ports; see user_folders.h),
// and none when neither names an absolute folder. A number without a link
// maps to /dev/ttyS<n-1>.
//
// The serial devices present come from sysfs, each with what the kernel says
// about it, for descriptions in port lists.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr char kPortMapVariable[] = "LINTOR_PORTS";
inline constexpr char kComPrefix[] = "COM";

// Empty when the environment names no folder.
std::filesystem::path PortMapFolder();

// The device path of COM<port> ("" for a number below 1).
std::string ComPortPath(int port);

// The device COM<port> maps to, as a message names it: its link's target
// (a relative one taken from the map folder), else the path ComPortPath
// gives; "" for a number below 1.
std::string ComPortDevice(int port);

// How a message names COM<port> and the device it opens: "COM3
// (/dev/ttyUSB0)", or, where the map has no link and the default device
// stands in, "COM1 (/dev/ttyS0; no link in the port map)"; "COM0" for a
// number below 1, which names no device. The one-argument form takes the
// device from the map; the other names the `device` a caller was told of
// (just "COM<port>" when it is empty).
std::string ComPortLabel(int port);
std::string ComPortLabel(int port, const std::string& device);
// A message's line that names the port: this, then the label.
inline constexpr std::string_view kPortLineText = "Port: ";

// The numbers that have a link in the map, ascending.
std::vector<int> MappedComPorts();

struct SerialDeviceInfo {
    std::string node;         // e.g. "ttyUSB0"
    std::string devicePath;   // "/dev/" + node
    bool usb = false;         // the port hangs on a USB device
    std::string description;  // product or driver name; may be empty
};

// Serial devices that are present: USB and ACM adapters, and the on-board
// ports the serial driver found hardware for.
std::vector<SerialDeviceInfo> ListSerialDevices(const std::filesystem::path& sysClassTty = "/sys/class/tty");

}  // namespace platform
