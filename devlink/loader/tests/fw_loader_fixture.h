#pragma once
// A firmware loader on a ManualClock against the boot-loader emulator on a
// pseudo-terminal mapped as COM<kPort>. The clock moves in small steps while
// the bytes fly in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "devlink/loader/fw_loader.h"
#include "devlink/loader/tests/boot_scripts.h"
#include "devlink/loader/tests/clock_steps.h"
#include "devlink/loader/tests/recording_window.h"
#include "testing/clock/manual_clock.h"
#include "testing/pty/pty.h"

namespace loader_test {

inline constexpr std::int32_t kPort = 3;
inline constexpr std::uint32_t kRate = 57600;
inline constexpr std::uint64_t kStepMs = 5;  // of the ManualClock per real millisecond
inline constexpr char kReplySetting[] = "7E81";

using devlink::loader::CFWLoader;
using devlink::loader::LoaderSite;

class FwLoaderTest : public ::testing::Test {
protected:
    void Begin(bootemu::BootScript script) {
        ::setenv("LINTOR_BOOT_REPLY_C166", kReplySetting, 1);
        ::setenv("LINTOR_BOOT_REPLY_PPC", kReplySetting, 1);
        script.reply[0] = 0x7E;
        script.reply[1] = 0x81;
        emulator = std::make_unique<bootemu::BootLoaderEmulator>(std::move(script));
        map.Map(kPort, emulator->SlavePath());
        emulator->Start();
        loader = std::make_unique<CFWLoader>(window.Sink(), kPort, kRate, clock);
    }
    void TearDown() override {
        loader.reset();
        if (emulator) emulator->Stop();
    }
    // Moves the loader's clock until `done` holds (at most `realMs` of real time).
    bool RunUntil(const std::function<bool()>& done, int realMs = 20000) {
        return StepClockUntil(clock, stepMs, done, realMs);
    }
    // Until the command's last message: it has been posted and no command runs.
    bool RunUntilMessage(std::uintptr_t wParam) {
        return RunUntil([&] { return window.Seen(wParam) && loader->CurrentCommand() == DVLC_NONE; });
    }
    // The loader's records in order.
    std::vector<ResultRecord> Records() {
        std::vector<ResultRecord> all;
        ResultRecord r;
        while (loader->Pop(&r)) all.push_back(r);
        return all;
    }
    // Opens and waits for command 23; the identification record.
    ResultRecord Opened() {
        EXPECT_TRUE(RunUntilMessage(DVLC_FW_OPEN_COMM_PORT));
        std::vector<ResultRecord> r = Records();
        EXPECT_EQ(r.size(), 1u);
        window.Clear();
        return r.empty() ? ResultRecord{} : r.back();
    }
    std::string Temp(const std::string& name) const { return (folder.Path() / name).string(); }
    std::string WriteImage(const std::string& name, const bootemu::Bytes& bytes) {
        const std::string path = Temp(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    platform::ManualClock clock;
    std::uint64_t stepMs = kStepMs;
    testing_pty::PortMapFolder map;
    testing_pty::TempFolder folder;
    RecordingWindow window;
    std::unique_ptr<bootemu::BootLoaderEmulator> emulator;
    std::unique_ptr<CFWLoader> loader;
};

}  // namespace loader_test
