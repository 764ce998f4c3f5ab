// lintor-boot-emulator: a tester's boot loader on a pseudo-terminal, so the
// firmware update can be tried without a tester. It links COM<n> of the port
// map to its pseudo-terminal, answers until Ctrl+C or SIGTERM, and removes the
// link again.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "testing/cli/command_line.h"
#include "testing/bootloader/boot_emulator.h"
#include "testing/bootloader/older_records.h"
#include "testing/emulator_fixture/port_link.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxPort = emulator_fixture::kMaxPortNumber;
// Both the size of the emulated memory and the end address reported in the version record.
constexpr std::size_t kMemorySize = 256 * 1024;

constexpr char kUsage[] =
    "usage: lintor-boot-emulator --port N --reply HHHH [--family c166|c166-plain|ppc|older]\n"
    "                            [--older-generation] [--pacing] [--help] [--version]\n"
    "  Links COM<N> of the port map ($LINTOR_PORTS or ~/.config/lintor/ports) to a new\n"
    "  pseudo-terminal and behaves there like a tester's boot loader until stopped.\n"
    "  --reply HHHH  the 2-byte answer to the identification, as 4 hex digits in line order\n"
    "  --family      c166 (0xDD, default), c166-plain (0xC0, no version request),\n"
    "                ppc (0xD0) or older (0xAA, a model the loader does not serve)\n"
    "  --older-generation  the older tester generation: one identification byte;\n"
    "                a ppc lists its parts in the version record and has no version two\n"
    "  --pacing      every byte takes 10 bit times at the line's rate\n";

constexpr testing_cli::Program kProgram{"lintor-boot-emulator", kUsage};

// What the command line fills in. Port 0 stands for "not given", since the option accepts numbers
// from 1 only. The reply needs its own flag, because 0000 is a valid answer.
struct Arguments {
    int port = 0;
    std::string family = "c166";
    std::uint8_t reply[2] = {0, 0};
    bool haveReply = false, pacing = false, olderGeneration = false;
};

// Reads the four digits as one number and splits it high byte first, so "1234" gives 0x12, 0x34,
// the order on the line. `out` is written only on success.
bool ParseHexReply(std::string_view text, std::uint8_t out[2]) {
    constexpr std::size_t kDigits = 4;
    constexpr int kHexBase = 16;
    if (text.size() != kDigits) return false;
    std::uint16_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, kHexBase);
    // from_chars stops at the first character that is no hex digit and still reports success, so
    // "12G4" is caught only by comparing the end.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out[0] = static_cast<std::uint8_t>(v >> 8);
    out[1] = static_cast<std::uint8_t>(v);
    return true;
}

// Builds what the emulator plays for a family: identification byte, zero-filled memory and
// records. The family must have passed the option's check already, as an unknown name would be
// treated like c166, which has no branch and keeps BootScript's own identification byte.
bootemu::BootScript ScriptFor(std::string_view family, bool olderGeneration) {
    bootemu::BootScript s;
    bootemu::VersionFields v;
    v.serial = 1;
    v.type = "EMULATOR";
    v.fileName = "FIRMWARE";
    v.end = kMemorySize;
    v.blockSize = 2048;
    s.memory.assign(kMemorySize, 0);
    if (family == "ppc") {
        s.idByte = bootemu::kIdPowerPc;
        v.structure = bootemu::kStructurePowerPc;
        v.supportedParts = {5, 6};
        // No entries: a full-size record whose count byte is 0.
        s.versionTwoRecord = bootemu::VersionTwoRecord({});
    } else if (family == "c166-plain") {
        s.idByte = bootemu::kIdC166Plain;
    } else if (family == "older") {
        s.idByte = bootemu::kIdOlderModels[1];
    }
    // Has to follow the family branches, since ppc changes the structure and the supported parts
    // in `v`.
    s.versionRecord = bootemu::VersionRecord(v);
    if (olderGeneration) {
        s.idBytes = 1;
        if (family == "ppc") {
            // Replaces the record made above with the older layout. Clearing the version-two
            // record leaves the script without one, as this generation has none.
            s.versionRecord = bootemu::OlderPowerPcRecord(v, {});
            s.versionTwoRecord.clear();
        }
    }
    return s;
}

// The handlers keep a reference to `a`, so it must outlive the returned options. Each returns
// whether its value was good; the switches return the true they have just assigned.
std::vector<testing_cli::Option> OptionsInto(Arguments& a) {
    return {
        {"port", true, [&a](std::string_view v) { return testing_cli::ParseNumber(v, 1, kMaxPort, a.port); }},
        {"reply", true, [&a](std::string_view v) { return a.haveReply = ParseHexReply(v, a.reply); }},
        {"family", true,
         [&a](std::string_view v) {
             // Stored before it is checked. That does no harm, because a false result makes Parse
             // end the program.
             a.family = v;
             return v == "c166" || v == "c166-plain" || v == "ppc" || v == "older";
         }},
        {"older-generation", false, [&a](std::string_view) { return a.olderGeneration = true; }},
        {"pacing", false, [&a](std::string_view) { return a.pacing = true; }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    // Parse gives a status for --help and --version as well as for errors. The required options
    // are checked after it, so --help works without them.
    if (const auto end = testing_cli::Parse(kProgram, OptionsInto(args), argc, argv)) return *end;
    if (args.port == 0) return testing_cli::UsageError(kProgram, "--port is missing");
    if (!args.haveReply) return testing_cli::UsageError(kProgram, "--reply is missing");
    const int port = args.port;
    const std::string& family = args.family;
    const bool pacing = args.pacing, olderGeneration = args.olderGeneration;
    const std::uint8_t* reply = args.reply;

    // Blocked before the emulator exists, because threads inherit the mask of the thread that
    // creates them. A stop signal that comes early then stays pending until the wait below, and
    // the link is still removed.
    const sigset_t stopSignals = emulator_fixture::BlockStopSignals();

    bootemu::BootScript script = ScriptFor(family, olderGeneration);
    script.reply[0] = reply[0];
    script.reply[1] = reply[1];
    script.pacing = pacing;
    bootemu::BootLoaderEmulator emulator(script);

    const fs::path link = emulator_fixture::PortLinkPath(port);
    // Checked before linking, so that a port whose device is still there keeps its link. Both
    // failure paths return before Start, with no link of this run to remove.
    if (!emulator_fixture::PortLinkFree(port)) {
        std::fprintf(stderr, "lintor-boot-emulator: %s is linked to a device that exists\n", link.c_str());
        return 1;
    }
    if (const std::error_code ec = emulator_fixture::LinkPort(port, emulator.SlavePath())) {
        std::fprintf(stderr, "lintor-boot-emulator: cannot create %s: %s\n", link.c_str(), ec.message().c_str());
        return 1;
    }
    emulator.Start();
    std::printf("COM%d -> %s\n", port, emulator.SlavePath().c_str());
    // Into a pipe or file stdout is fully buffered, and a program waiting for this line would not
    // see it until the emulator ends.
    std::fflush(stdout);

    emulator_fixture::WaitForStopSignal(stopSignals);
    emulator.Stop();
    emulator_fixture::UnlinkPort(port, emulator.SlavePath());
    return 0;
}
