// The lock rule between the job API and its connection's callbacks: the
// tester's signals arrive on other threads while exports hold the lock and
// close the connection.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "devlink/tests/library_fixture.h"

namespace devlink {
namespace {

using testing::kPort;
using testing::LibraryTest;
using testing::Reply;

constexpr std::uint8_t kReply = 0xFC;
constexpr int kRounds = 300;
constexpr int kOverlappingSignals = 100;

TEST_F(LibraryTest, ACallbackWaitingForTheLockGivesWayToTheClose) {
    Connect();
    std::thread tester;
    {
        auto held = api.Hold();  // an export is running
        tester = std::thread([&] { link.Deliver(kReply, Reply(0x88, {0, 0x83})); });
        ASSERT_TRUE(link.WaitForDelivery());
        // Closing waits for the callback, which must not wait for this lock.
        api.EndTestThread();
    }
    tester.join();
    EXPECT_FALSE(link.DeviceOpen());
    EXPECT_EQ(api.Results().Count(), 0u);  // the dropped signal made no record
}

TEST_F(LibraryTest, SignalsFloodingDuringExportsAndTheCloseNeitherDeadlockNorOutliveTheConnection) {
    Connect();
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::atomic<bool> testerDone{false};
    std::thread tester([&] {
        std::uint8_t n = 0;
        while (!stop.load()) {
            // Incoming calls, replies for the running command and link noise.
            const bool taken = (++n % 3 == 0) ? link.Deliver(kReply, Reply(0x88, {0, 0x83, n}))
                               : (n % 3 == 1) ? link.Deliver(kReply, Reply(0x88, {0xFF, 0x82, 2, 1}))
                                              : link.Deliver(0x60, {n});
            if (!taken) break;
            delivered.fetch_add(1);
        }
        testerDone.store(true);
    });
    // The exports go on until the flood has really overlapped them: on a
    // loaded machine the tester's thread may not run during the first rounds.
    for (int i = 0; i < kRounds || (delivered.load() < kOverlappingSignals && !testerDone.load()); ++i) {
        library.jobs.DetectLine();
        library.jobs.Break();
        library.jobs.TraceOn((home.Root() + "/t.QDV").c_str());
        library.jobs.TraceOff();
        testing::ReadBuffers buffers;
        api.ReadStructure(buffers.Targets());
    }
    api.EndTestThread();
    const int atClose = delivered.load();
    stop.store(true);
    tester.join();
    EXPECT_GE(atClose, kOverlappingSignals);
    EXPECT_FALSE(link.DeviceOpen());
    EXPECT_EQ(library.handles.Count(), 0u);
}

}  // namespace
}  // namespace devlink
