/*
 * Puts the dispatcher under load and through its two ways of closing: from another thread while a
 * callback runs, and from inside a callback. Record builds small numbered records, Deliver queues
 * them, and the RecordingCallbacks object stores what comes out on the other side. Since callbacks
 * run apart from the test thread, the tests meet them through atomics and WaitFor before they look
 * at results.
 */
#include "x75port/device/callback_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "recording_callbacks.h"

namespace x75 {
namespace {

using testing::RecordingCallbacks;

// Bytes 16 and 18 are the code and the low length byte. The two data bytes follow the header and
// carry n low byte first, so n = 300 is stored as 0x2C, 0x01.
std::vector<std::uint8_t> Record(std::uint8_t code, std::uint16_t n) {
    std::vector<std::uint8_t> r(X75_SIGNAL_HEADER_SIZE + 2, 0);
    r[16] = code;
    r[18] = 2;
    r[20] = static_cast<std::uint8_t>(n);
    r[21] = static_cast<std::uint8_t>(n >> 8);
    return r;
}

TEST(CallbackDispatcher, DeliversInArrivalOrderToTheRightCallback) {
    RecordingCallbacks cb;
    CallbackDispatcher d(cb.For(MakeDeviceId(2)));
    for (std::uint16_t i = 0; i < 500; ++i)
        d.Deliver(i % 3 == 0 ? CallbackDispatcher::Kind::Measurement : CallbackDispatcher::Kind::Trace,
                  Record(i % 3 == 0 ? PC_MEASURE_PROTOCOL : 0x42, i));
    // Must be an ASSERT: the loop below indexes 500 entries and would read past the vector if
    // fewer had arrived.
    ASSERT_TRUE(cb.WaitFor(500));
    auto got = cb.Take();
    for (std::uint16_t i = 0; i < 500; ++i) {
        EXPECT_EQ(got[i].data[0] | got[i].data[1] << 8, i);
        EXPECT_EQ(got[i].measurement, i % 3 == 0);
    }
}

TEST(CallbackDispatcher, CloseWaitsForTheRunningCallbackAndNothingRunsAfterIt) {
    RecordingCallbacks cb;
    std::atomic<bool> entered{false}, release{false};
    std::atomic<int> calls{0};
    // The hook holds the first callback open until release is set, so the other nine records are
    // still queued when Close is called.
    cb.during = [&](const testing::Received&) {
        ++calls;
        entered = true;
        while (!release) std::this_thread::yield();
    };
    auto d = std::make_unique<CallbackDispatcher>(cb.For(MakeDeviceId(2)));
    for (int i = 0; i < 10; ++i) d->Deliver(CallbackDispatcher::Kind::Trace, Record(0x42, 1));
    while (!entered) std::this_thread::yield();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        d->Close();
        closed = true;
    });
    // Gives the closer thread time to enter Close. On a slow machine a short sleep can only make
    // the check below weaker, not make it fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(closed.load()) << "Close must wait for the running callback";
    release = true;
    closer.join();
    // A Deliver after Close must be accepted quietly and lead to no callback; calls staying at 1
    // covers this record as well as the nine queued ones.
    d->Deliver(CallbackDispatcher::Kind::Trace, Record(0x42, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), 1) << "queued records are dropped at Close";
}

TEST(CallbackDispatcher, ACallbackMayCloseItsOwnDispatcher) {
    RecordingCallbacks cb;
    auto d = std::make_unique<CallbackDispatcher>(cb.For(MakeDeviceId(2)));
    std::atomic<bool> done{false};
    // Captures d by reference so that the callback can destroy the dispatcher that is running it.
    // A Close that waited for the running callback here would wait for itself.
    cb.during = [&](const testing::Received&) {
        d.reset();  // closes and destroys it from its own thread
        done = true;
    };
    d->Deliver(CallbackDispatcher::Kind::Trace, Record(0x42, 1));
    while (!done) std::this_thread::yield();
    // The recorder stores the record only after the hook returns, thus after done is set, so this
    // has to wait rather than look at once.
    EXPECT_TRUE(cb.WaitFor(1));
}

}  // namespace
}  // namespace x75
