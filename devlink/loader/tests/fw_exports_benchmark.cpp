// How close a download through the FW_ exports comes to the line's speed: a
// 256 KiB image (or as many KiB as the first argument says) at 57600 Bd against the emulator in pacing mode (10 bit
// times per byte), timed from FW_Download to the completion of command 26.
// The figure is the image's own line time (bytes x 10 / 57600) over that time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "devlink/loader/tests/boot_scripts.h"
#include "devlink/loader/tests/fw_library.h"
#include "devlink/loader/tests/recording_window.h"
#include "testing/pty/pty.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kPort = 5;
constexpr std::int32_t kRate = 57600;
constexpr std::size_t kDefaultImageKiB = 256;
constexpr std::size_t kKiB = 1024;
constexpr double kBitsPerByte = 10.0;
constexpr auto kLimit = std::chrono::minutes(5);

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

}  // namespace

int main(int argc, char** argv) {
    const std::size_t kiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : kDefaultImageKiB;
    const std::size_t imageSize = (kiB != 0 ? kiB : kDefaultImageKiB) * kKiB;
    const loader_test::FwLibrary& fw = loader_test::FwLibrary::Get();
    ::setenv("LINTOR_BOOT_REPLY_C166", "7E81", 1);
    bootemu::BootScript script = loader_test::C166Script(imageSize);
    script.reply[0] = 0x7E;
    script.reply[1] = 0x81;
    script.pacing = true;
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
    const auto start = Clock::now();
    if (fw.Download(kPort, path.c_str()) != 0 || WaitForEnd(fw) != PASS_OK) {
        std::fprintf(stderr, "the download failed\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fw.Close(kPort);
    const bool intact = emulator.Written(0, imageSize) == image;
    emulator.Stop();
    if (!intact) {
        std::fprintf(stderr, "the image arrived damaged\n");
        return 1;
    }
    const double lineSeconds = imageSize * kBitsPerByte / kRate;
    std::printf("FW_Download %zu bytes in %.3f s (line time %.3f s): %.4f\n", imageSize, seconds, lineSeconds,
                lineSeconds / seconds);
    return 0;
}
