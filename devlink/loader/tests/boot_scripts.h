#pragma once
// Boot loaders for the end-to-end tests: a C166 one with a version record
// and memory to upload, a PowerPC one with a part list, and test images.
// Header only: the Firmware program's tests use it too.
#include <utility>
#include <vector>

#include "testing/bootloader/boot_emulator.h"
#include "testing/bootloader/older_records.h"

namespace loader_test {

inline bootemu::Bytes Image(std::size_t n, std::uint8_t seed) {
    bootemu::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + seed + (i >> 11));
    return b;
}

// The code range its version record reports: what an upload reads, and the
// largest image a download may bring.
inline constexpr std::uint32_t kC166CodeEnd = 8192;

inline bootemu::BootScript C166Script(std::uint32_t codeEnd = kC166CodeEnd) {
    bootemu::BootScript s;
    s.idByte = bootemu::kIdC166;
    bootemu::VersionFields v;
    v.type = "LINTOR";
    v.fileName = "LNT166";
    v.end = codeEnd;
    s.versionRecord = bootemu::VersionRecord(v);
    s.memory = Image(8192, 5);
    return s;
}

inline bootemu::BootScript PowerPcScript() {
    bootemu::BootScript s;
    s.idByte = bootemu::kIdPowerPc;
    bootemu::VersionFields v;
    v.structure = bootemu::kStructurePowerPc;
    v.supportedParts = {6};
    s.versionRecord = bootemu::VersionRecord(v);
    s.versionTwoRecord = bootemu::VersionTwoRecord({bootemu::Part(6, "DravikIdStr:-v:1.0.1")});
    s.readCommands = {0x1A, 0x1B};
    s.writeCommands = {0x11, 0x12};
    return s;
}

// A PowerPC tester with these parts on it, taking the `supported` ids.
inline bootemu::BootScript PowerPcScript(const std::vector<bootemu::PartEntry>& parts,
                                         std::vector<std::uint8_t> supported) {
    bootemu::BootScript s = PowerPcScript();
    bootemu::VersionFields v;
    v.structure = bootemu::kStructurePowerPc;
    v.supportedParts = std::move(supported);
    s.versionRecord = bootemu::VersionRecord(v);
    s.versionTwoRecord = bootemu::VersionTwoRecord(parts);
    return s;
}

// A PowerPC tester for good.BI2: it has part 6 in an older version, lacks
// part 7 and supports both.
inline bootemu::BootScript ContainerScript() {
    return PowerPcScript({bootemu::Part(6, "DravikIdStr:-v:1.0.1")}, {6, 7});
}

// A part on an older generation's PowerPC tester, in this version.
inline bootemu::OlderPartEntry OlderPartOnDevice(std::uint8_t id, std::uint8_t major, std::uint8_t minor,
                                                 std::uint16_t build) {
    bootemu::OlderPartEntry e;
    e.id = id;
    e.major = major;
    e.minor = minor;
    e.build = build;
    return e;
}

}  // namespace loader_test
