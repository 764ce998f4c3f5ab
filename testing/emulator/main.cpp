// lintor-tester-emulator: a tester on a pseudo-terminal, so the suite can be
// tried without one. It links COM<n> of the port map to its pseudo-terminal,
// prints the link, answers like a tester until Ctrl+C or SIGTERM, and removes
// the link again. Its bit error tests end at their set time, as a tester's.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/port_map.h"
#include "testing/cli/command_line.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/emulator_fixture/port_link.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxPort = emulator_fixture::kMaxPortNumber;

constexpr int kMinVersion = 1, kMaxVersion = 255;
constexpr int kMaxDelayMs = 999;
constexpr std::uint32_t kElapsedReportEveryMs = 1000;  // a running test's clock, as a tester shows it

struct Arguments {
    int port = 0;  // 0: the lowest number without a link
    int version = 4;
    int replyDelayMs = 0;
};

constexpr char kUsage[] =
    "usage: lintor-tester-emulator [--port N] [--protocol-version V] [--reply-delay-ms MS]\n"
    "                              [--help] [--version]\n"
    "  Links COM<N> of the port map ($LINTOR_PORTS or ~/.config/lintor/ports)\n"
    "  to a new pseudo-terminal and answers there like a tester until stopped;\n"
    "  a bit error test reports its running time every second and sends its\n"
    "  final report when its set time has passed.\n"
    "  --port N              the COM number to link (default: the lowest one without a link)\n"
    "  --protocol-version V  the version the tester reports in remote mode (default 4;\n"
    "                        3 for the older tester generation)\n"
    "  --reply-delay-ms MS   answer commands this much later (0 to 999, default 0)\n";

constexpr testing_cli::Program kProgram{"lintor-tester-emulator", kUsage};

std::vector<testing_cli::Option> OptionsInto(Arguments& a) {
    using testing_cli::ParseNumber;
    return {
        {"port", true, [&a](std::string_view v) { return ParseNumber(v, 1, kMaxPort, a.port); }},
        {"protocol-version", true,
         [&a](std::string_view v) { return ParseNumber(v, kMinVersion, kMaxVersion, a.version); }},
        {"reply-delay-ms", true, [&a](std::string_view v) { return ParseNumber(v, 0, kMaxDelayMs, a.replyDelayMs); }},
    };
}

int ChoosePort(int wanted) {
    if (wanted != 0) return emulator_fixture::PortLinkFree(wanted) ? wanted : 0;
    for (int n = 1; n <= kMaxPort; ++n) {
        if (emulator_fixture::PortLinkFree(n)) return n;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (const auto end = testing_cli::Parse(kProgram, OptionsInto(args), argc, argv)) return *end;

    // Signals are taken by sigwait below; every thread inherits the mask.
    const sigset_t stopSignals = emulator_fixture::BlockStopSignals();

    const int port = ChoosePort(args.port);
    if (port == 0) {
        std::fprintf(stderr, "lintor-tester-emulator: COM%d is linked to another device in %s\n", args.port,
                     platform::PortMapFolder().c_str());
        return 1;
    }

    emulator::TesterOptions options;
    options.script.protocolVersion = args.version;
    options.script.bitError.runToSetTime = true;
    options.script.bitError.setTimeOnClock = true;
    options.script.bitError.elapsedEveryMs = kElapsedReportEveryMs;
    options.script.replyDelayMs = static_cast<std::uint32_t>(args.replyDelayMs);
    options.activity = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    emulator::TesterEmulator tester(options);
    const fs::path link = emulator_fixture::PortLinkPath(port);
    if (const std::error_code ec = emulator_fixture::LinkPort(port, tester.SlavePath())) {
        std::fprintf(stderr, "lintor-tester-emulator: cannot create %s: %s\n", link.c_str(), ec.message().c_str());
        return 1;
    }
    tester.Start();
    std::printf("COM%d -> %s\n", port, tester.SlavePath().c_str());
    std::printf("link %s\n", link.c_str());
    std::fflush(stdout);

    emulator_fixture::WaitForStopSignal(stopSignals);

    tester.Stop();
    emulator_fixture::UnlinkPort(port, tester.SlavePath());
    return 0;
}
