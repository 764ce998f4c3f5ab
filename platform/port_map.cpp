/*
 * Resolves COM numbers to device paths and reads sysfs for the serial devices present. Lookups of
 * a path, device or label go through ComPortLink, which looks at the map folder on each call, so a
 * changed link shows the next time; without a link they fall back on DefaultDevice. Nothing is
 * kept between calls. File system errors land in error codes and end as an empty result or the
 * fallback.
 */
#include "platform/port_map.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/user_folders.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr char kDefaultSerialPrefix[] = "/dev/ttyS";
constexpr char kPortMapFolderName[] = "ports";
constexpr int kUnknownUartType = 0;  // serial core "type" of a slot without hardware
constexpr char kNoLinkNote[] = "; no link in the port map";

// A missing or unreadable file gives an empty line, which callers take as "attribute absent".
std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

// Parses "COM<n>" with n >= 1 and nothing after it.
int ParseComName(const std::string& name) {
    const std::size_t prefix = sizeof kComPrefix - 1;
    // A leading zero is refused because lookups build the name from the number: a link "COM03"
    // would be listed as 3 but never found as "COM3".
    if (name.size() <= prefix || name.compare(0, prefix, kComPrefix) != 0 || name[prefix] == '0') return 0;
    int n = 0;
    for (std::size_t i = prefix; i < name.size(); ++i) {
        // The bound is tested before the next digit goes in, so n stays at or below 1000009 and
        // cannot overflow an int.
        if (name[i] < '0' || name[i] > '9' || n > 100000) return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Walks up from the device's sysfs folder to the USB device that holds it.
std::string UsbDescription(const fs::path& device) {
    std::error_code ec;
    // The canonical path is needed because sysfs entries are links: only the resolved path has the
    // USB device among its parents. The climb ends at the root.
    for (fs::path p = fs::canonical(device, ec); !ec && p.has_relative_path(); p = p.parent_path()) {
        if (fs::exists(p / "idVendor", ec)) {
            const std::string maker = ReadLine(p / "manufacturer");
            const std::string product = ReadLine(p / "product");
            if (maker.empty()) return product;
            return product.empty() ? maker : maker + " " + product;
        }
    }
    return {};
}

}  // namespace

fs::path PortMapFolder() {
    if (const char* folder = std::getenv(kPortMapVariable); folder != nullptr && *folder != '\0') return folder;
    const auto config = ProgramFolder(UserFolder::Config);
    return config ? *config / kPortMapFolderName : fs::path();
}

namespace {
// The link of COM<port> in the map; empty when it has none.
fs::path ComPortLink(int port) {
    const fs::path folder = PortMapFolder();
    if (folder.empty()) return {};
    const fs::path link = folder / (kComPrefix + std::to_string(port));
    std::error_code ec;
    // Looks at the link itself, so one whose device is unplugged still counts, while a plain file
    // of that name does not.
    return fs::is_symlink(fs::symlink_status(link, ec)) ? link : fs::path();
}

// The device of a number without a link.
std::string DefaultDevice(int port) { return kDefaultSerialPrefix + std::to_string(port - 1); }
}  // namespace

std::string ComPortPath(int port) {
    if (port < 1) return {};
    if (const fs::path link = ComPortLink(port); !link.empty()) return link.string();
    return DefaultDevice(port);
}

std::string ComPortLabel(int port) { return ComPortLabel(port, ComPortDevice(port)); }

std::string ComPortLabel(int port, const std::string& device) {
    const std::string label = kComPrefix + std::to_string(port);
    if (port < 1 || device.empty()) return label;
    // A link that names the default device itself gets no note, nor does a passed device other
    // than the default.
    const bool fallback = ComPortLink(port).empty() && device == DefaultDevice(port);
    return label + " (" + device + (fallback ? kNoLinkNote : "") + ")";
}

std::string ComPortDevice(int port) {
    const fs::path path = ComPortPath(port);
    std::error_code ec;
    // Follows one link only, so a link to another link shows the name the user chose. A path that
    // is no link fails here and is returned as it stands.
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return path.string();
    return target.is_absolute() ? target.string() : (path.parent_path() / target).lexically_normal().string();
}

std::vector<int> MappedComPorts() {
    std::vector<int> ports;
    const fs::path folder = PortMapFolder();
    if (folder.empty()) return ports;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_symlink(ec)) continue;
        if (const int n = ParseComName(entry.path().filename().string()); n > 0) ports.push_back(n);
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

std::vector<SerialDeviceInfo> ListSerialDevices(const fs::path& sysClassTty) {
    std::vector<SerialDeviceInfo> devices;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysClassTty, ec)) {
        const std::string node = entry.path().filename().string();
        const fs::path device = entry.path() / "device";
        if (!fs::exists(device, ec)) continue;  // virtual terminals, pseudo-terminals
        SerialDeviceInfo info{node, "/dev/" + node, false, {}};
        if (node.rfind("ttyUSB", 0) == 0 || node.rfind("ttyACM", 0) == 0) {
            info.usb = true;
            info.description = UsbDescription(device);
        } else {
            const std::string type = ReadLine(entry.path() / "type");
            // Only a type that is present and reads 0 drops the port; a device without the
            // attribute stays listed.
            if (!type.empty() && std::atoi(type.c_str()) == kUnknownUartType) continue;  // no hardware behind it
            info.description = fs::canonical(device / "driver", ec).filename().string();
        }
        devices.push_back(std::move(info));
    }
    // Folder order is unspecified. Names compare as text, so ttyS10 comes before ttyS2.
    std::sort(devices.begin(), devices.end(),
              [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) { return a.node < b.node; });
    return devices;
}

}  // namespace platform
