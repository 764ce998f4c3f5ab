// The tester's serial line goes away under libdevlink.so and its
// libx75port.so, as when a USB serial adapter is pulled: the emulator closes
// its pseudo-terminal and nothing else holds the line. The device link ends
// remote mode and the running job at once, and the program's New path
// (EndTestThread, TestThread, RequestOpenCommport) finds the tester again on
// another device node under the same COM number.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devlink/tests/e2e/loaded_devlink.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/proc/process_entries.h"
#include "testing/pty/pty.h"

namespace devlink::e2e {
namespace {

using namespace std::chrono_literals;
using emulator::TesterEmulator;
using SteadyClock = std::chrono::steady_clock;

constexpr int kPort = 11;
constexpr auto kOpenLimit = 10s;   // as the main program waits
constexpr auto kLossLimit = 1s;    // a gone line is reported within this
constexpr auto kQuietWindow = 500ms;
constexpr double kQuietCpuSeconds = 0.1;  // a spinning thread would use the whole window
constexpr int kReplugCycles = 20;
// A joined thread leaves the thread list within milliseconds even on a busy
// machine; one that is still there after this was never ended.
constexpr auto kSettleLimit = 10s;
constexpr auto kSettlePoll = 1ms;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct EntryCounts {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
};

// The cycle whose entries of one kind are the fewest.
std::size_t FewestAt(const std::vector<process_entries::Entries>& cycles,
                     std::vector<std::string> process_entries::Entries::*kind) {
    const auto fewest = std::min_element(cycles.begin(), cycles.end(), [kind](const auto& a, const auto& b) {
        return (a.*kind).size() < (b.*kind).size();
    });
    return static_cast<std::size_t>(fewest - cycles.begin());
}

// A joined thread stays in /proc/self/task until the kernel has finished its
// exit, which a loaded machine stretches past the join. So the entries are
// read again until they are down to `level`, or kSettleLimit has passed: what
// really stays behind still shows.
process_entries::Entries SettledAtMost(const EntryCounts& level) {
    const auto until = SteadyClock::now() + kSettleLimit;
    for (;;) {
        process_entries::Entries now = process_entries::Take();
        const bool down = now.threads.size() <= level.threads && now.descriptors.size() <= level.descriptors;
        if (down || SteadyClock::now() >= until) return now;
        std::this_thread::sleep_for(kSettlePoll);
    }
}

// What the PC is doing when the line goes.
enum class Unplug { IdleInRemoteMode, JobAwaitingItsReply, SendingALongSignal };

std::string UnplugName(const testing::TestParamInfo<Unplug>& info) {
    constexpr const char* kNames[] = {"IdleInRemoteMode", "JobAwaitingItsReply", "SendingALongSignal"};
    return kNames[static_cast<int>(info.param)];
}

class LostLinkE2E : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_STATE_HOME", files.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", files.Path().c_str(), 1);
        tester = Plug();
        lib.TestThread(&window.sink);
    }
    void TearDown() override { lib.EndTestThread(); }

    // A tester on a new pseudo-terminal, the port's link pointed at it.
    std::unique_ptr<TesterEmulator> Plug() {
        auto t = std::make_unique<TesterEmulator>();
        map.Map(kPort, t->SlavePath());
        t->Start();
        return t;
    }
    void OpenRemote(TesterEmulator& t) {
        lib.RequestOpenCommport(kPort);
        auto open = window.WaitForJob(DVLC_OPEN_COMM_PORT, kOpenLimit);
        ASSERT_TRUE(open);
        ASSERT_EQ(open->PassA(), PASS_OK);
        ASSERT_TRUE(t.WaitForRemoteMode(true, 2s));
    }
    // Takes the line away; the end of remote mode must come within kLossLimit.
    void PullAndExpectTheLoss(TesterEmulator& t) {
        const auto gone = SteadyClock::now();
        t.Link().CloseLine();
        auto ended = window.Next(kLossLimit);
        ASSERT_TRUE(ended) << "nothing within " << kLossLimit.count() << " s of the hang-up";
        lossReported = SteadyClock::now() - gone;
        EXPECT_LT(lossReported, kLossLimit);
        EXPECT_EQ(ended->job, DVLC_OPEN_COMM_PORT) << "the end of remote mode, and nothing before it";
        EXPECT_EQ(ended->PassA(), PASS_FAILED);
    }
    // The New path of the program: the old connection goes, a new one opens
    // on whatever the port's link points at now.
    void New(TesterEmulator& next) {
        lib.EndTestThread();
        lib.TestThread(&window.sink);
        OpenRemote(next);
    }

    const DevlinkLibrary& lib = DevlinkLibrary::Get();
    testing_pty::TempFolder files;
    testing_pty::PortMapFolder map;
    ResultWindow window;
    std::unique_ptr<TesterEmulator> tester;
    SteadyClock::duration lossReported{};  // from the hang-up to the end of remote mode
};

class LostLinkWays : public LostLinkE2E, public testing::WithParamInterface<Unplug> {};

TEST_P(LostLinkWays, RemoteModeAndTheJobEndAtOnceAndTheNewPathFindsTheTesterAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenRemote(*tester));
    auto replug = std::make_unique<TesterEmulator>();  // made first, so its device has another name
    ASSERT_NE(replug->SlavePath(), tester->SlavePath());

    switch (GetParam()) {
    case Unplug::IdleInRemoteMode:
        break;
    case Unplug::JobAwaitingItsReply:
        tester->SetCommandHook([](const emulator::Command&) { return true; });  // takes it, never answers
        lib.DetectLine();
        ASSERT_TRUE(tester->WaitForCommand([](const emulator::Command&) { return true; }, 2s));
        break;
    case Unplug::SendingALongSignal:
        // The line takes nothing more: the test block waits on the PC's side.
        tester->Link().BackUpLine();
        lib.BERT(1, 0, "00:15", 0, "", "0301");
        break;
    }
    ASSERT_NO_FATAL_FAILURE(PullAndExpectTheLoss(*tester));

    const double before = CpuSeconds();
    EXPECT_FALSE(window.Next(kQuietWindow)) << "no further record of the dead connection";
    EXPECT_LT(CpuSeconds() - before, kQuietCpuSeconds) << "nothing spins on the dead line";
    lib.RequestDLLVersion();
    auto version = window.Next(2s);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->job, DVLC_DLL_VERSION);
    EXPECT_EQ(version->wParam, 0u) << "no job is left running";

    map.Map(kPort, replug->SlavePath());
    replug->Start();
    ASSERT_NO_FATAL_FAILURE(New(*replug));
    lib.DetectLine();
    auto line = window.WaitForJob(DVLC_DETECTED_LINE, 5s);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->PassA(), PASS_OK) << "the new connection works";
}

INSTANTIATE_TEST_SUITE_P(Ways, LostLinkWays,
                         testing::Values(Unplug::IdleInRemoteMode, Unplug::JobAwaitingItsReply,
                                         Unplug::SendingALongSignal),
                         UnplugName);

// Pulled and plugged in again and again: each time the loss is reported, the
// New path reaches remote mode, and nothing of the dead devices stays behind.
TEST_F(LostLinkE2E, ReplugCyclesLeaveNoThreadsOrDescriptorsBehind) {
    ASSERT_NO_FATAL_FAILURE(OpenRemote(*tester));
    std::vector<process_entries::Entries> cycles;
    SteadyClock::duration slowest{};
    for (int cycle = 0; cycle < kReplugCycles; ++cycle) {
        auto next = std::make_unique<TesterEmulator>();
        ASSERT_NO_FATAL_FAILURE(PullAndExpectTheLoss(*tester)) << "cycle " << cycle;
        slowest = std::max(slowest, lossReported);
        map.Map(kPort, next->SlavePath());
        next->Start();
        ASSERT_NO_FATAL_FAILURE(New(*next)) << "cycle " << cycle;
        tester = std::move(next);  // joins the old emulator's thread
        cycles.push_back(process_entries::Take());
    }
    // A cycle's reading may still count the emulator thread it has just
    // joined: the level is the fewest any cycle held, and the end must come
    // down to it.
    const std::size_t fewest = FewestAt(cycles, &process_entries::Entries::threads);
    const std::size_t fewestFds = FewestAt(cycles, &process_entries::Entries::descriptors);
    const EntryCounts level{cycles[fewest].threads.size(), cycles[fewestFds].descriptors.size()};
    const process_entries::Entries last = SettledAtMost(level);

    std::printf("threads per cycle:");
    for (const auto& c : cycles) std::printf(" %zu", c.threads.size());
    std::printf(", at the end %zu\ndescriptors per cycle:", last.threads.size());
    for (const auto& c : cycles) std::printf(" %zu", c.descriptors.size());
    std::printf(", at the end %zu\nslowest report of a loss: %.1f ms\n", last.descriptors.size(),
                std::chrono::duration<double, std::milli>(slowest).count());
    EXPECT_LE(last.threads.size(), level.threads)
        << "at the end:" << process_entries::Lines(last.threads) << "\nat cycle " << fewest << ":"
        << process_entries::Lines(cycles[fewest].threads);
    EXPECT_LE(last.descriptors.size(), level.descriptors)
        << "at the end:" << process_entries::Lines(last.descriptors) << "\nat cycle " << fewestFds << ":"
        << process_entries::Lines(cycles[fewestFds].descriptors);
}

}  // namespace
}  // namespace devlink::e2e
