// How close a download through the FW_ exports comes to the line's speed: a
// 256 KiB image (or as many KiB as the first argument says) at 57600 Bd
// against the emulator in pacing mode (10 bit times per byte), to a C166 boot
// loader or, when the second argument is "ppc", a PowerPC one; timed from
// FW_Download to the completion of command 26.
// The figure is the image's own line time (bytes x 10 / 57600) over that
// time. Below it stands the floor no loader of this build can beat: the line
// time of every byte of the exchange (frames, answers, check bytes, start-up
// block) and the loader's fixed waits before the first request and after the
// last acknowledgement; the figure over the floor is the most it can reach.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "devlink/loader/loader_profile.h"
#include "devlink/loader/tests/boot_scripts.h"
#include "devlink/loader/tests/fw_library.h"
#include "devlink/loader/tests/recording_window.h"
#include "testing/bootloader/older_records.h"
#include "testing/pty/pty.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr bool kOlderBuild = LINTOR_OLDER_BUILD != 0;
constexpr const devlink::loader::LoaderProfile& kProfile =
    kOlderBuild ? devlink::loader::kOldLoader : devlink::loader::kNewLoader;
constexpr std::int32_t kPort = 5;
constexpr std::int32_t kRate = 57600;
constexpr std::size_t kDefaultImageKiB = 256;
constexpr std::size_t kKiB = 1024;
constexpr double kBitsPerByte = 10.0;
constexpr double kMsPerSecond = 1000.0;
constexpr auto kLimit = std::chrono::minutes(5);
// Bytes on the line per exchange: a command frame and its answer byte; a
// block (or start-up block) with its check byte and its acknowledgement.
constexpr std::size_t kFrameExchange = 7 + 1;
constexpr std::size_t kBlockExtra = 1 + 1;
constexpr std::size_t kStartUpBlock = 2048;

// Waits for the record that ends the running command; its PassA, or -1 on time-out.
int WaitForEnd(const loader_test::FwLibrary& fw) {
    const auto end = Clock::now() + kLimit;
    while (Clock::now() < end) {
        std::int32_t port = kPort, available = 0, n[8];
        char t[RESULT_TEXT_COUNT][RESULT_TEXT_SIZE + 1], path[RESULT_PATH_SIZE + 1];
        if (fw.Read(&port, &available, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], t[0], t[1], t[2], t[3],
                    t[4], t[5], t[6], t[7], t[8], t[9], path) == 0 &&
            n[0] != PASS_FIRMWARE_PROGRESS)
            return n[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// A boot loader of the family whose code range holds the image.
bootemu::BootScript Script(bool powerPc, std::size_t imageSize) {
    bootemu::BootScript s;
    if (!powerPc) {
        s = loader_test::C166Script(static_cast<std::uint32_t>(imageSize));
    } else if (!kOlderBuild) {
        s = loader_test::PowerPcScript();
    } else {
        s.idByte = bootemu::kIdPowerPc;
        bootemu::VersionFields v;
        v.fileName = "LNTPPC";
        s.versionRecord = bootemu::OlderPowerPcRecord(v, {});
    }
    if (kOlderBuild) s.idBytes = 1;
    s.reply[0] = 0x7E;
    s.reply[1] = 0x81;
    s.pacing = true;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t kiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : kDefaultImageKiB;
    const std::size_t imageSize = (kiB != 0 ? kiB : kDefaultImageKiB) * kKiB;
    const bool powerPc = argc > 2 && std::strcmp(argv[2], "ppc") == 0;
    const loader_test::FwLibrary& fw = loader_test::FwLibrary::Get();
    ::setenv("LINTOR_BOOT_REPLY_C166", "7E81", 1);
    ::setenv("LINTOR_BOOT_REPLY_PPC", "7E81", 1);
    const bootemu::BootScript script = Script(powerPc, imageSize);
    testing_pty::PortMapFolder map;
    testing_pty::TempFolder folder;
    bootemu::BootLoaderEmulator emulator(script);
    map.Map(kPort, emulator.SlavePath());
    emulator.Start();

    const bootemu::Bytes image = loader_test::Image(imageSize, 1);
    const std::string path = (folder.Path() / "image.BIN").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);

    loader_test::RecordingWindow window;
    if (fw.Open(window.Sink(), kPort, kRate, 1) != 0 || WaitForEnd(fw) != PASS_OK) {
        std::fprintf(stderr, "the tester was not detected\n");
        return 1;
    }
    const std::size_t framesBefore = emulator.Frames().size();
    const auto start = Clock::now();
    if (fw.Download(kPort, path.c_str()) != 0 || WaitForEnd(fw) != PASS_OK) {
        std::fprintf(stderr, "the download failed\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fw.Close(kPort);
    const bool intact = emulator.Written(0, imageSize) == image;
    const std::size_t lineBytes = (emulator.Frames().size() - framesBefore) * kFrameExchange +
                                  emulator.BlocksWritten() * (script.blockSize + kBlockExtra) +
                                  emulator.StartUpBlocks().size() * (kStartUpBlock + kBlockExtra);
    emulator.Stop();
    if (!intact) {
        std::fprintf(stderr, "the image arrived damaged\n");
        return 1;
    }
    const double lineSeconds = imageSize * kBitsPerByte / kRate;
    const double exchangeSeconds = lineBytes * kBitsPerByte / kRate;
    const double waitSeconds = (kProfile.firstTimerMs + kProfile.settleMs) / kMsPerSecond;
    const double floorSeconds = exchangeSeconds + waitSeconds;
    std::printf("FW_Download %zu bytes (%s) in %.3f s (line time %.3f s): %.4f\n", imageSize,
                powerPc ? "PowerPC" : "C166", seconds, lineSeconds, lineSeconds / seconds);
    std::printf("  floor %.3f s (%zu bytes on the line %.3f s, fixed waits %.3f s): at most %.4f; %.0f ms above it\n",
                floorSeconds, lineBytes, exchangeSeconds, waitSeconds, lineSeconds / floorSeconds,
                (seconds - floorSeconds) * kMsPerSecond);
    return 0;
}
