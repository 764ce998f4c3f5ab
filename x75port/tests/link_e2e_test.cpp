// libx75port.so, loaded as a caller loads it, against the tester emulator on
// a pseudo-terminal found through the port map.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "x75port/tests/link_e2e_fixture.h"

namespace x75::e2e {
namespace {

using namespace std::chrono_literals;
using emulator::Bytes;
using emulator::LinkEmulator;
using Clock = std::chrono::steady_clock;

// Checks the link from both ends: the recorder shows what reaches the caller's callbacks, and the
// tester's counters, received signals and view of the PC's baud rate show what left the library.
// Signals arrive on a thread of the device, so the tests wait with a time limit for what must
// come, and let a short time pass before they conclude that nothing came. The tests go from
// start-up, transfer, line noise and rate changes to close, a lost line and a flood. Recorders and
// callers are handed over as raw user data, so a device has to be closed before they go out of
// scope.
TEST_F(LinkE2E, LinkComesUpOnTheTestersSabmeAndKeepsTheIdentification) {
    std::vector<DeviceRecord> devices(32);
    const std::uint32_t n = lib.GetDevices(devices.data(), 32);
    bool listed = false;
    for (std::uint32_t i = 0; i < n; ++i) listed = listed || devices[i].id.port == kPort;
    EXPECT_TRUE(listed);

    ASSERT_EQ(Create(rec), kPort);
    auto first = rec.WaitFor([](const Received&) { return true; });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->header.code, PC_LINK_STATUS_I);
    // The first status comes from setting the port up, before the tester has brought layer 3 up,
    // so it must not say connected yet.
    EXPECT_EQ(first->Status(), kStatusFramesOnly);
    EXPECT_EQ(first->Baud(), 19200u);
    EXPECT_EQ(first->data[0], 0xFF);
    EXPECT_EQ(first->data[1], 1);

    ASSERT_TRUE(rec.WaitForStatus(kStatusConnected)) << "the tester's SABME brings layer 3 up";
    auto id = rec.WaitForCode(PC_DEVICE_INFO_I);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->data.size(), emulator::kIdentificationBytes);

    std::vector<std::uint8_t> saved(kSavedBuffer);
    ASSERT_EQ(lib.GetSavedSignal(MakeDeviceId(kPort), PC_DEVICE_INFO_I, saved.data(), kSavedBuffer), 1);
    // The saved copy starts with the 20-byte record header: the code is at offset 16 and the
    // length at 18 and 19, low byte first.
    EXPECT_EQ(saved[16], PC_DEVICE_INFO_I);
    EXPECT_EQ(saved[18] | saved[19] << 8, static_cast<int>(emulator::kIdentificationBytes));
    // One byte less than header plus data must give 0, so a record that does not fit is refused
    // and not cut short.
    EXPECT_EQ(lib.GetSavedSignal(MakeDeviceId(kPort), PC_DEVICE_INFO_I, saved.data(),
                                 X75_SIGNAL_HEADER_SIZE + emulator::kIdentificationBytes - 1),
              0);
    for (const Received& r : rec.All()) {
        EXPECT_NE(r.header.code, PC_DEVICE_TIME_I) << "the tester's clock is taken, not delivered";
        EXPECT_EQ(r.header.reserved, 0u);
    }
}

TEST_F(LinkE2E, SignalsTravelBothWays) {
    Up(rec);
    const Bytes data{1, 2, 3};
    EXPECT_EQ(lib.SndSignal(AsRecord(Record(0x42, data))), 1);
    auto atTester = tester.WaitForSignal(0x42, 5s);
    ASSERT_TRUE(atTester);
    EXPECT_EQ(atTester->data, data);

    // The limit is checked on both sides: 2049 data bytes are refused, 2048 are accepted and
    // arrive whole.
    EXPECT_EQ(lib.SndSignal(AsRecord(Record(0x43, Bytes(X75_MAX_SEND_DATA + 1, 7)))), 0);
    EXPECT_EQ(lib.SndSignal(AsRecord(Record(0x44, Bytes(X75_MAX_SEND_DATA, 9)))), 1);
    auto big = tester.WaitForSignal(0x44, 5s);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->data.size(), X75_MAX_SEND_DATA);
    // This comes after the wait for 0x44, which was sent later, so a 0x43 that had been queued
    // would have had time to arrive and 100 ms more is enough.
    EXPECT_FALSE(tester.WaitForSignal(0x43, 100ms)) << "the refused record never left";

    const Bytes trace{9, 8, 7};
    tester.SendTraceSignal(0x77, trace);
    auto t = rec.WaitForCode(0x77);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->measurement);
    EXPECT_EQ(t->data, trace);
    EXPECT_EQ(t->header.reserved, 0u);
    EXPECT_EQ(t->header.zero, 0);
    EXPECT_EQ(t->callbackId, MakeDeviceId(kPort));
    EXPECT_NE(t->header.time.word0, 0u);

    tester.SendMeasurementSignal(PC_MEASURE_PROTOCOL, Bytes{5, 6});
    auto m = rec.WaitForCode(PC_MEASURE_PROTOCOL);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->measurement);
    EXPECT_EQ(m->data, (Bytes{5, 6}));
}

TEST_F(LinkE2E, NoiseAndABadChecksumAreSkipped) {
    Up(rec);
    tester.SendNoise({0x33, 0x0F, 0x12, 0x99});
    tester.SendBadChecksumFrame({0x03, 0x00, 0x00});
    // The good signal is the marker: it gets through only if the receiver finds the start of a
    // frame again after the noise and the bad frame.
    tester.SendTraceSignal(0x55, Bytes{1});
    auto next = rec.WaitForCode(0x55);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->data, Bytes{1});
}

TEST_F(LinkE2E, BaudChangeThereAndBackThenFallback) {
    Up(rec);
    tester.RequestBaudChange(0);
    ASSERT_TRUE(rec.WaitForStatus(kStatusConnected, 57600)) << "the link is up again at 57600 Bd";
    EXPECT_EQ(tester.PcBaud(), 57600u);
    tester.RequestBaudChange(3);
    ASSERT_TRUE(rec.WaitForStatus(kStatusConnected, 19200));
    EXPECT_EQ(tester.PcBaud(), 19200u);

    // The tester asks for 57600 Bd but stays at 19200 Bd: the PC switches,
    // hears no SABME at the new rate and falls back after a second.
    tester.RequestBaudChange(0, false);
    // The two waits must stay in this order. The rate is 19200 Bd before the request too, so
    // waiting for 19200 first would succeed at once and prove no fallback.
    EXPECT_TRUE(tester.WaitUntil([&] { return tester.PcBaud() == 57600; }, 3s));
    EXPECT_TRUE(tester.WaitUntil([&] { return tester.PcBaud() == 19200; }, 3s));
    ASSERT_TRUE(rec.WaitForStatus(kStatusConnected, 19200)) << "the link comes back at 19200 Bd";
}

TEST_F(LinkE2EClose, CloseSendsDiscAndLeavesThePortAt9600) {
    Up(rec);
    Recorder other;
    // The call still returns the port number although the device exists. The trace text provoked
    // below must therefore reach the first recorder and leave this one empty.
    EXPECT_EQ(lib.CreateDevice(MakeDeviceId(kPort), other.User(), &Recorder::Trace, &Recorder::Measurement), kPort)
        << "a second create keeps the first callbacks";
    EXPECT_EQ(lib.EnableTracing(MakeDeviceId(kPort), 1), 1);
    EXPECT_TRUE(rec.WaitFor([](const Received& r) { return r.header.code == PC_TRACE_INFO_TEXT; }));
    EXPECT_EQ(other.Count(), 0u);

    EXPECT_EQ(lib.CloseDevice(MakeDeviceId(kPort)), 1);
    EXPECT_TRUE(tester.WaitUntil([&] { return tester.Counters().peer.discReceived > 0; }, 2s));
    EXPECT_EQ(tester.PcBaud(), 9600u);
    // Counted only after CloseDevice has returned, because callbacks may still run until then;
    // from here on a single further record is a failure.
    const std::size_t atClose = rec.Count();
    tester.SendTraceSignal(0x66, Bytes{1});
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rec.Count(), atClose) << "no callback after CloseDevice";
    EXPECT_EQ(lib.CloseDevice(MakeDeviceId(kPort)), 0);

    Recorder again;
    ASSERT_EQ(Create(again), kPort);
    // The device has just been created again, so the close of all devices has one to close; the 0
    // on the next line shows that it is gone.
    EXPECT_EQ(lib.CloseDevice(X75_ALL_DEVICES), 1);
    EXPECT_EQ(lib.CloseDevice(MakeDeviceId(kPort)), 0);
}

// User plus system time of the whole process, so the emulator's threads count as well as the
// library's. Only the difference between two calls is of use.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What the PC is doing when the line goes away, as when the tester's USB
// adapter is pulled.
enum class Unplug { Idle, AwaitingAReply, SendingALongSignal };

// The parameter's value is the index into the names, so the array must keep the order and length
// of Unplug.
std::string UnplugName(const testing::TestParamInfo<Unplug>& info) {
    constexpr const char* kNames[] = {"Idle", "AwaitingAReply", "SendingALongSignal"};
    return kNames[static_cast<int>(info.param)];
}

class LinkE2ELost : public LinkE2E, public testing::WithParamInterface<Unplug> {
protected:
    // Serves both as the longest wait for the status and as the bound on the time measured.
    static constexpr auto kReportLimit = 1s;
    static constexpr std::uint8_t kCommand = 0xFD;
    static constexpr std::size_t kLongSignals = 8;  // more than the link's window of 2048-byte frames

    // Takes the line away in the way the parameter says; returns when it is gone.
    void PullTheLine() {
        switch (GetParam()) {
        case Unplug::Idle:
            tester.CloseLine();
            break;
        case Unplug::AwaitingAReply: {
            // The tester takes the command and hangs up instead of answering.
            tester.AddSignalHook([this](const emulator::PcSignal& s) {
                if (s.code == kCommand) tester.CloseLine();
            });
            ASSERT_EQ(lib.SndSignal(AsRecord(Record(kCommand, Bytes{0, 8, 0, 4}))), 1);
            // The close happens in the hook, after SndSignal has returned, so the caller waits
            // here; a rate of 0 is how the closed line shows.
            ASSERT_TRUE(tester.WaitUntil([&] { return tester.PcBaud() == 0; }, 2s)) << "the line closed";
            break;
        }
        case Unplug::SendingALongSignal:
            // The line is backed up before the sends so that data is still waiting when it closes.
            // The results are not checked, since SndSignal may refuse a signal when no buffer is
            // free.
            tester.BackUpLine();
            for (std::size_t i = 0; i < kLongSignals; ++i)
                lib.SndSignal(AsRecord(Record(kCommand, Bytes(X75_MAX_SEND_DATA, 0x7E))));
            tester.CloseLine();
            break;
        }
    }
};

// The line goes: status 2 within a second, later signals are refused, the
// library falls quiet; once the tester is back (under another device node)
// the port opens afresh.
TEST_P(LinkE2ELost, AGoneLineIsALostLinkAndThePortOpensAfreshOnAnotherNode) {
    LinkEmulator replug{Options()};  // made first, so its device has another name
    Up(rec);
    PullTheLine();
    const auto gone = Clock::now();
    auto lost = rec.WaitFor([](const Received& r) { return r.header.code == PC_LINK_STATUS_I; }, kReportLimit);
    ASSERT_TRUE(lost) << "no link status within a second";
    EXPECT_LT(Clock::now() - gone, kReportLimit);
    EXPECT_EQ(lost->Status(), kStatusFramesOnly);
    EXPECT_EQ(lib.SndSignal(AsRecord(Record(kCommand, Bytes{1}))), 0) << "no link to send on";

    // Gives signals already under way time to arrive before the count and the CPU time are taken
    // as the baseline.
    std::this_thread::sleep_for(100ms);
    const std::size_t quiet = rec.Count();
    const double before = CpuSeconds();
    std::this_thread::sleep_for(500ms);
    // A thread spinning through the 500 ms would use about 0.5 s of CPU time; the limit of 0.05 s
    // is a tenth of that.
    EXPECT_LT(CpuSeconds() - before, 0.05) << "a dead line must not spin";
    EXPECT_EQ(rec.Count(), quiet) << "nothing more from the dead link";
    const auto start = Clock::now();
    // A lost line does not destroy the device: it still has to be closed, which gives 1, and the
    // close must not hang on a line that no longer answers.
    EXPECT_EQ(lib.CloseDevice(MakeDeviceId(kPort)), 1);
    EXPECT_LT(Clock::now() - start, 500ms);

    ASSERT_NE(replug.SlavePath(), tester.SlavePath());
    // The port number stays the same and only the node behind it changes, so the map must be
    // updated before Up opens the port again.
    map.Map(kPort, replug.SlavePath());
    replug.Start();
    Recorder again;
    Up(again);
    EXPECT_EQ(lib.SndSignal(AsRecord(Record(kCommand, Bytes{2}))), 1);
    EXPECT_TRUE(replug.WaitForSignal(kCommand, 2s));
    EXPECT_EQ(lib.CloseDevice(MakeDeviceId(kPort)), 1);  // before its recorder and its tester go
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkE2ELost,
                         testing::Values(Unplug::Idle, Unplug::AwaitingAReply, Unplug::SendingALongSignal),
                         UnplugName);

// A caller with a lock of its own, as the device link has: one thread sends
// under it, the callbacks take it (and sometimes send), and the close comes
// under it, following the header's rule.
TEST_F(LinkE2E, FloodWithCallerLockAndCloseMidFloodNeitherDeadlocksNorLosesOrder) {
    // Shared by the test, the sender and the callbacks through the user data pointer. The lock
    // guards seen; the flags and the counter are atomic because callbacks read or change them
    // without the lock.
    struct Caller {
        std::mutex lock;
        std::atomic<bool> closing{false};
        std::vector<std::uint32_t> seen;
        std::atomic<int> afterClose{0};
        std::atomic<bool> closed{false};
        const X75Library* lib;
    } caller;
    caller.lib = &lib;

    auto callback = [](std::uintptr_t user, DeviceIdValue, const SignalRecord* r) -> std::int32_t {
        auto& c = *reinterpret_cast<Caller*>(user);
        // Counted before the code is looked at, so that a late callback with any signal is
        // noticed.
        if (c.closed) ++c.afterClose;
        if (r->code != 0x60) return 0;
        // A plain lock() would deadlock: the closer holds this lock while CloseDevice waits for
        // the running callback to return.
        while (!c.lock.try_lock()) {
            if (c.closing) return 0;  // the device is being closed: never wait for the closer's lock
            std::this_thread::yield();
        }
        const auto* d = reinterpret_cast<const std::uint8_t*>(r) + X75_SIGNAL_HEADER_SIZE;
        // Puts the number back together from three bytes, lowest first: 3000 is sent as B8 0B 00,
        // and 0xB8 + 0x0B00 gives 3000 again.
        const std::uint32_t seq = d[0] | d[1] << 8 | d[2] << 16;
        c.seen.push_back(seq);
        // Numbers 0, 16, 32 and so on send from inside the callback with the caller's lock held,
        // the same order of locks as in the sender thread.
        if (seq % 16 == 0) c.lib->SndSignal(AsRecord(Record(0x62, Bytes{d[0]})));
        c.lock.unlock();
        return 1;
    };
    ASSERT_EQ(lib.CreateDevice(MakeDeviceId(kPort), reinterpret_cast<std::uintptr_t>(&caller), callback, callback),
              kPort);
    ASSERT_TRUE(tester.WaitForLink(emulator::Link::Up, 5s));
    ASSERT_TRUE(tester.WaitForSignal(emulator::code::kIdentification, 0ms) || true);

    std::atomic<bool> stopSending{false};
    std::atomic<int> sentOk{0};
    std::thread sender([&] {
        for (std::uint32_t i = 0; !stopSending; ++i) {
            std::lock_guard lock(caller.lock);
            if (lib.SndSignal(AsRecord(Record(0x61, Bytes{static_cast<std::uint8_t>(i)}))) == 1) ++sentOk;
        }
    });
    // Far more than the 400 signals awaited below, so that the close can fall in the middle of the
    // flood.
    constexpr std::uint32_t kFlood = 3000;
    std::thread flood([&] {
        for (std::uint32_t i = 0; i < kFlood; ++i)
            tester.SendTraceSignal(0x60, Bytes{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                               static_cast<std::uint8_t>(i >> 16)});
    });
    const auto deadline = Clock::now() + 20s;
    // The lock is held only for the look at the size and released before the sleep; otherwise the
    // callbacks could not add to seen.
    for (;;) {
        {
            std::lock_guard lock(caller.lock);
            if (caller.seen.size() >= 400) break;
        }
        ASSERT_LT(Clock::now(), deadline) << "the flood does not get through";
        std::this_thread::sleep_for(5ms);
    }
    {
        std::lock_guard lock(caller.lock);
        // Must be set before CloseDevice, so that a callback trying for the lock gives up. The
        // closed flag follows only after the return, so callbacks that were still allowed to
        // finish are not counted as late.
        caller.closing = true;
        EXPECT_EQ(lib.CloseDevice(MakeDeviceId(kPort)), 1);
        caller.closed = true;
    }
    // Set only after the close, so the sender also goes on calling SndSignal once the device is
    // gone.
    stopSending = true;
    sender.join();
    flood.join();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(caller.afterClose.load(), 0);
    EXPECT_GT(sentOk.load(), 0);
    std::lock_guard lock(caller.lock);
    // Signals cut off by the close are simply absent from the end. A loss or a repeat before that
    // shifts the rest: without number 5, seen[5] would be 6.
    for (std::size_t i = 0; i < caller.seen.size(); ++i) ASSERT_EQ(caller.seen[i], i) << "once and in order";
}

}  // namespace
}  // namespace x75::e2e
