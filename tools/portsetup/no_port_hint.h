#pragma once
// What portsetup shows in place of an empty port list: that no port can be
// opened, and how a serial device becomes a COM port through the port map
// (platform/port_map.h), with commands the user can copy.
#include <filesystem>
#include <string>

namespace portsetup {

// The example of the hint: a USB serial adapter linked as COM3.
inline constexpr char kExampleDevice[] = "/dev/ttyUSB0";
inline constexpr int kExamplePort = 3;

// `mapFolder` is the port map folder, empty when the environment names
// none; `folderExists` whether it exists (else the hint makes it first).
std::string NoPortHint(const std::filesystem::path& mapFolder, bool folderExists);

// `path` as one word of a shell command: quoted when it holds anything but
// letters, digits and / . _ - + , : @ ~ %.
std::string ShellWord(const std::string& path);

}  // namespace portsetup
