// How close a download comes to the line's speed: per boot-loader family, a
// 256 KiB image in 2048-byte blocks at 57600 Bd against the emulator in
// pacing mode (10 bit times per byte). The figure is the image's own line
// time (bytes x 10 / 57600) over the time from the job's start to its
// completion event; 1.0 would be a line that never pauses.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "devlink/loader/tests/loader_harness.h"
#include "testing/bootloader/boot_emulator.h"
#include "testing/pty/pty.h"

namespace {

using namespace devlink::loader;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 11;
constexpr std::uint32_t kRate = 57600;
constexpr std::size_t kImageSize = 256 * 1024;
constexpr std::uint16_t kBlockSize = 2048;
constexpr double kBitsPerByte = 10.0;
constexpr auto kJobLimit = std::chrono::minutes(5);

bool WaitFor(loader_test::JobSink& job, std::size_t outcomes) {
    const auto end = Clock::now() + kJobLimit;
    while (job.Outcomes().size() < outcomes) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return job.Outcomes().back() == kEventJobDone;
}

// Returns the figure, or a negative value when a job failed.
double Run(bool powerPc) {
    bootemu::BootScript script;
    script.pacing = true;
    script.reply[0] = 0x7E;
    script.reply[1] = 0x81;
    ::setenv("LINTOR_BOOT_REPLY_C166", "7E81", 1);
    ::setenv("LINTOR_BOOT_REPLY_PPC", "7E81", 1);
    bootemu::VersionFields v;
    v.blockSize = kBlockSize;
    if (powerPc) {
        script.idByte = bootemu::kIdPowerPc;
        v.structure = bootemu::kStructurePowerPc;
        script.versionTwoRecord = bootemu::VersionTwoRecord({});
    }
    script.versionRecord = bootemu::VersionRecord(v);
    script.blockSize = kBlockSize;

    testing_pty::PortMapFolder map;
    bootemu::BootLoaderEmulator emulator(script);
    map.Map(kPort, emulator.SlavePath());
    CKZComPort port;
    loader_test::JobSink job(port, platform::Clock::System());
    port.SetSink(&job);
    emulator.Start();
    if (port.Open(kPort, kStartRate, 1) != 1 || !WaitFor(job, 1)) return -1;
    job.Loader()->SwitchBaud(kRate);
    if (!WaitFor(job, 2)) return -1;

    loader_test::JobSink::Bytes image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    job.SetImage(image);
    TransferRecord record = BlankTransferRecord();
    record.length = kImageSize;
    const auto start = Clock::now();
    if (job.Loader()->DownloadCode(&record) != 1 || !WaitFor(job, 3)) return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool intact = emulator.Written(0, kImageSize) == image;
    port.Stop(true, false);
    job.DropLoader();
    emulator.Stop();
    if (!intact) return -1;
    const double lineSeconds = kImageSize * kBitsPerByte / kRate;
    std::printf("%-8s %zu bytes in %.3f s (line time %.3f s): %.4f\n", powerPc ? "PowerPC" : "C166", kImageSize,
                seconds, lineSeconds, lineSeconds / seconds);
    return lineSeconds / seconds;
}

}  // namespace

int main() {
    const double c166 = Run(false);
    const double powerPc = Run(true);
    if (c166 < 0 || powerPc < 0) {
        std::fprintf(stderr, "a download failed\n");
        return 1;
    }
    return 0;
}
