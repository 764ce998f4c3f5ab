#pragma once
// The FW_ exports of a built libdevlink.so (LINTOR_DEVLINK_LIBRARY) against
// the boot-loader emulator through the port map: records read as the
// Firmware program reads them. The library runs on real time, except that
// the detection's pause before the version request is skipped (a library
// built without the test clock hook waits it out).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devlink/devlink.h"
#include "devlink/loader/loader_profile.h"
#include "devlink/loader/tests/boot_scripts.h"
#include "devlink/loader/tests/fw_library.h"
#include "devlink/loader/tests/recording_window.h"
#include "testing/bootloader/identified_pause.h"
#include "testing/clock/library_clock.h"
#include "testing/clock/skip_clock.h"
#include "testing/pty/pty.h"

namespace loader_test {

inline constexpr std::int32_t kPort = 4;
inline constexpr std::int32_t kRate = 57600;
inline constexpr auto kCommandLimit = std::chrono::seconds(20);
// The detection's pause before it asks for the version, in either build.
inline constexpr std::uint64_t kDetectionPauseMs =
    std::min(devlink::loader::kNewLoader.detectFirstTimerMs, devlink::loader::kOldLoader.detectFirstTimerMs);
inline constexpr std::uint64_t kSkipStepMs = 100;  // of the library's clock per look at the records
inline constexpr auto kRecordLook = std::chrono::milliseconds(5);

// The clock under the library for all tests of the program: real time,
// which a test may skip ahead.
inline platform::SkipClock& LoaderClock() {
    static platform::SkipClock& clock = []() -> platform::SkipClock& {
        auto* c = new platform::SkipClock;  // never destroyed: the library keeps it
        testing_clock::SetLibraryClock(LINTOR_DEVLINK_LIBRARY, c);
        return *c;
    }();
    return clock;
}

struct Record {
    std::int32_t result = -1, available = -7, pass = -1, code = -1;
    std::int32_t reason = -1;  // ErrorCodeB: why a download could not start or failed
    char texts[RESULT_TEXT_COUNT][RESULT_TEXT_SIZE + 1] = {};
    char path[RESULT_PATH_SIZE + 1] = {};
};

inline Record Read(std::int32_t port) {
    Record r;
    std::int32_t numbers[5];
    r.result = FwLibrary::Get().Read(&port, &r.available, &r.pass, &r.code, &numbers[0], &r.reason, &numbers[1],
                                     &numbers[2], &numbers[3], &numbers[4], r.texts[0], r.texts[1], r.texts[2],
                                     r.texts[3], r.texts[4], r.texts[5], r.texts[6], r.texts[7], r.texts[8],
                                     r.texts[9], r.path);
    return r;
}

class FwExportsFixture : public ::testing::Test {
protected:
    void Begin(bootemu::BootScript script) {
        if (emulator) emulator->Stop();
        ::setenv("LINTOR_BOOT_REPLY_C166", "7E81", 1);
        ::setenv("LINTOR_BOOT_REPLY_PPC", "7E81", 1);
        script.reply[0] = 0x7E;
        script.reply[1] = 0x81;
        emulator = std::make_unique<bootemu::BootLoaderEmulator>(script);
        pauseSkip_.Restart();
        map.Map(kPort, emulator->SlavePath());
        emulator->Start();
    }
    void TearDown() override {
        FwLibrary::Get().Close(kPort);
        emulator->Stop();
    }
    // Reads records as they are announced until one that is not progress arrives.
    std::vector<Record> RecordsUntilDone() {
        std::vector<Record> records;
        const auto end = std::chrono::steady_clock::now() + kCommandLimit;
        while (std::chrono::steady_clock::now() < end) {
            Record r = Read(kPort);
            if (r.result != 0) {
                SkipDetectionPause();
                std::this_thread::sleep_for(kRecordLook);
                continue;
            }
            records.push_back(r);
            if (r.pass != PASS_FIRMWARE_PROGRESS) break;
        }
        return records;
    }

    // The tester is identified and waits for the loader's first command.
    void SkipDetectionPause() { pauseSkip_.Step(*emulator); }

    // The image as a raw firmware file in the test's folder; its path.
    std::string WriteImage(const bootemu::Bytes& image) {
        const std::string path = (folder.Path() / "image.BIN").string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!image.empty()) std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        return path;
    }

    testing_pty::PortMapFolder map;
    testing_pty::TempFolder folder;
    RecordingWindow window;
    std::unique_ptr<bootemu::BootLoaderEmulator> emulator;
    bootemu::IdentifiedPauseSkip pauseSkip_{LoaderClock(), kDetectionPauseMs, kSkipStepMs};
};

}  // namespace loader_test
