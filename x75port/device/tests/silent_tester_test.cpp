// A tester that falls silent on a live line is no lost line: the device keeps
// the link's timing (polls, re-establishment, release after about 18 s and the
// fallback to 19200 Bd a second later) on the injected clock, and only then
// reports status 2. The tester emulator plays the far end on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

#include "recording_callbacks.h"
#include "testing/clock/manual_clock.h"
#include "testing/emulator/link_emulator.h"
#include "testing/pty/pty.h"
#include "x75port/device/serial_wrapper.h"

namespace x75 {
namespace {

using namespace std::chrono_literals;
using testing::Received;
using testing::RecordingCallbacks;

constexpr std::uint8_t kPort = 5;
constexpr std::uint64_t kStepMs = 100;
constexpr std::size_t kTimerThreads = 1;   // the device's; the emulator only reads the clock
constexpr std::uint32_t kDeliveryMs = 2000;  // real time for a record to reach the callbacks
constexpr int kConnectPolls = 50;           // real time for the link to come up: 50 x 100 ms
constexpr int kConnectPollMs = 100;
// From falling silent: T203 (10 s), then four polls and four SABMEs a second apart.
constexpr std::uint64_t kReleaseMs = 18'000;
constexpr std::uint64_t kSlackMs = 500;
constexpr std::uint64_t kFallbackMs = CSerLayer3::kFallbackSeconds * 1000;  // after the release

std::optional<std::uint32_t> LastStatus(const std::vector<Received>& records, std::uint32_t* baud = nullptr) {
    std::optional<std::uint32_t> status;
    for (const Received& r : records) {
        if (r.header.code != PC_LINK_STATUS_I || r.data.size() < 13) continue;
        status = r.data[5];
        if (baud != nullptr) *baud = r.data[9] | r.data[10] << 8 | r.data[11] << 16;
    }
    return status;
}

TEST(SilentTester, KeepsTheLinksTimingAndIsNoLostLine) {
    testing_pty::TempFolder state;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    testing_pty::PortMapFolder map;
    platform::ManualClock clock;
    emulator::LinkOptions options;
    options.clock = &clock;
    emulator::LinkEmulator tester(options);
    map.Map(kPort, tester.SlavePath());
    tester.Start();

    RecordingCallbacks callbacks;
    CSerialWrapper device(MakeDeviceId(kPort), kNewBuild, clock, "");
    const DeviceCallbacks c = callbacks.For(MakeDeviceId(kPort));
    ASSERT_EQ(device.Start(c.userData, c.trace, c.measurement), 1);
    ASSERT_TRUE(tester.WaitForLink(emulator::Link::Up, 5s));
    // Up, and the tester's greeting (its clock, then its identification) has arrived.
    std::vector<Received> upToNow;
    auto greeted = [&] {
        return std::any_of(upToNow.begin(), upToNow.end(),
                           [](const Received& r) { return r.header.code == PC_DEVICE_INFO_I; });
    };
    for (int i = 0; i < kConnectPolls && !greeted(); ++i) {
        callbacks.WaitFor(1, kConnectPollMs);
        const auto more = callbacks.Take();
        upToNow.insert(upToNow.end(), more.begin(), more.end());
    }
    ASSERT_TRUE(greeted());
    ASSERT_EQ(LastStatus(upToNow), 1u) << "the link is up";
    ASSERT_TRUE(clock.WaitForSleepers(kTimerThreads));

    auto step = [&] {
        ASSERT_TRUE(clock.AdvanceAndSettle(kStepMs, kTimerThreads));
        ASSERT_TRUE(device.WaitDelivered(kDeliveryMs));
    };
    std::uint64_t t = 0;
    ASSERT_NO_FATAL_FAILURE(step());  // the greeting's acknowledgement leaves and T203 starts
    ASSERT_TRUE(tester.WaitUntil([&] { return tester.Counters().peer.rrReceived > 0; }, 2s));
    t += kStepMs;
    tester.SetReconnect(false);
    tester.SetSilent(true);
    for (; t + kStepMs < kReleaseMs; t += kStepMs) {
        ASSERT_NO_FATAL_FAILURE(step());
        ASSERT_EQ(device.Layer3State(), CSerLayer3::kConnected) << "at " << t << " ms";
    }
    // The silence began a step after the clock's start: the release comes within a step or two of 18 s.
    for (; device.Layer3State() == CSerLayer3::kConnected && t < kReleaseMs + kSlackMs; t += kStepMs)
        ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_EQ(device.Layer3State(), CSerLayer3::kReleased) << "released after the re-establishment failed";
    const std::uint64_t releasedAt = t;
    for (; t + kStepMs < releasedAt + kFallbackMs; t += kStepMs) ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(LastStatus(callbacks.Take()), std::nullopt) << "no status before the fallback";
    EXPECT_FALSE(device.LineLost());

    ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_NO_FATAL_FAILURE(step());
    std::uint32_t baud = 0;
    EXPECT_EQ(LastStatus(callbacks.Take(), &baud), 2u) << "status 2 once the port is back at the default rate";
    EXPECT_EQ(baud, CSerialThread::kDefaultBaud);
    EXPECT_FALSE(device.LineLost());
    device.Close();
}

}  // namespace
}  // namespace x75
