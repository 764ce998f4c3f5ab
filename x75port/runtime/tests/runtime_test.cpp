/*
 * Tests the message runtime by putting lambdas in place of the protocol instances and checking
 * what reaches them and in what order. A test fills in the behaviour of a slot, sends or posts a
 * message, then reads the log, the free-buffer count or the recorded traces. A buffer passes from
 * sender to handler, and the handler must free it or post it on, so a pool that is not full at the
 * end shows a leak. The timer tests move a ManualClock, so expiries come at exact milliseconds.
 */
#include "x75port/runtime/protocol_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "x75port/runtime/prot_api.h"
#include "testing/clock/manual_clock.h"

namespace x75 {
namespace {

// A runtime whose instances are test lambdas; every handled message is logged
// as "<slot>:<code>".
class Stack : public CWin32Protos {
public:
    using Behaviour = std::function<void(MessageBuffer*)>;

    // Registers one shared callback for the slots from the codec to layer 3 and passes the slot
    // number itself through the data pointer, so Dispatch can tell which instance was called. The
    // timer thread starts last, when the slots it may deliver to are registered.
    explicit Stack(const Profile& profile = kNewBuild, platform::Clock& clock = platform::Clock::System())
        : CWin32Protos(profile, clock) {
        for (std::uint8_t slot = kSlotCodec; slot <= kSlotLayer3; ++slot)
            RegisterInstance(slot, this, &Stack::Dispatch, reinterpret_cast<void*>(std::uintptr_t{slot}));
        StartTimerThread();
    }
    // The thread must stop here, before the behaviour map, log and traces are destroyed, because
    // an expiry would still reach them through Dispatch.
    ~Stack() override { StopTimerThread(); }

    // Returns null, with no code written, when the pool refuses a buffer for this use.
    MessageBuffer* Message(std::uint8_t code, BufferUse use = BufferUse::Ordinary) {
        MessageBuffer* b = GetBuffer(use);
        if (b != nullptr) b->code = code;
        return b;
    }

    std::map<std::uint8_t, Behaviour> behaviour;  // set before messages flow
    std::vector<std::string> log;                 // written only by the running handler
    std::vector<std::string> traces;

    void Trace(std::uint32_t level, const char* text) override { traces.emplace_back(text); }

private:
    static void Dispatch(void* object, MessageBuffer* m, void* data) {
        auto* self = static_cast<Stack*>(object);
        const auto slot = static_cast<std::uint8_t>(reinterpret_cast<std::uintptr_t>(data));
        // Logged before the behaviour runs, so a nested message appears after the one whose
        // handler posted it.
        self->log.push_back(std::to_string(slot) + ":" + std::to_string(m->code));
        auto it = self->behaviour.find(slot);
        if (it != self->behaviour.end()) {
            it->second(m);
        } else {
            // A slot without a behaviour consumes its message, which keeps the pool count right in
            // tests that only look at the log.
            self->FreeBuffer(m);
        }
    }
};

TEST(RuntimeDispatch, LowestWaitingInstanceGoesFirst) {
    Stack s;
    s.Send(kSlotLayer3, s.Message(1));
    s.Send(kSlotCodec, s.Message(2));
    s.Send(kSlotLayer2, s.Message(3));
    s.Run();
    // The messages were sent to slots 3, 1 and 2 and stay queued until Run, which takes them by
    // slot number and not by arrival.
    EXPECT_EQ(s.log, (std::vector<std::string>{"1:2", "2:3", "3:1"}));
    EXPECT_EQ(s.FreeBufferCount(), kNewBuild.messagePoolBuffers);
}

TEST(RuntimeDispatch, PostDownRunsAtOncePostUpOrSideways) {
    Stack s;
    s.behaviour[kSlotLayer2] = [&](MessageBuffer* m) {
        // The code is read before the buffer is freed, since the buffer may be reused after that.
        // Only message 1 posts further, or the message to the same slot would start the sequence
        // again.
        const bool first = m->code == 1;
        s.FreeBuffer(m);
        if (!first) return;
        s.Post(kSlotLayer3, s.Message(30));  // upward: only queued
        s.Post(kSlotLayer2, s.Message(20));  // same instance: only queued
        s.Post(kSlotCodec, s.Message(10));   // downward: handled before Post returns
        s.log.push_back("after posts");
    };
    s.Post(kSlotLayer2, s.Message(1));
    // Message 10 is logged before the marker because its handler ran inside Post. Of the two
    // queued messages 20 comes before 30, although it was posted later, because slot 2 is lower
    // than slot 3.
    EXPECT_EQ(s.log, (std::vector<std::string>{"2:1", "1:10", "after posts", "2:20", "3:30"}));
}

TEST(RuntimeDispatch, HandlersPostingToEachOtherDoNotRecurse) {
    Stack s;
    int rounds = 0;
    int depth = 0, maxDepth = 0;
    auto bounce = [&](std::uint8_t to) {
        return [&, to](MessageBuffer* m) {
            maxDepth = std::max(maxDepth, ++depth);
            // The same buffer is handed on 199 times and the 200th handler frees it.
            if (++rounds < 200) {
                s.Post(to, m);
            } else {
                s.FreeBuffer(m);
            }
            --depth;
        };
    };
    s.behaviour[kSlotLayer2] = bounce(kSlotLayer3);
    s.behaviour[kSlotLayer3] = bounce(kSlotLayer2);
    // Layer 3 runs at depth 1 and its post down to layer 2 nests to depth 2. Layer 2's post back
    // up is only queued, so both handlers return before the next round starts, and 200 rounds
    // never go deeper than 2.
    s.Post(kSlotLayer3, s.Message(1));
    EXPECT_EQ(rounds, 200);
    EXPECT_LE(maxDepth, 2) << "a post downward nests once; a post upward must not nest";
}

// The codec handler parks the io thread inside the stack while a second thread posts to layer 3.
// The message must be handled exactly once whether that post lands before or after the handler is
// released, so the test does not check which thread handled it.
TEST(RuntimeDispatch, APostFromAnotherThreadWhileTheStackRunsIsHandled) {
    Stack s;
    std::atomic<bool> inside{false}, release{false};
    std::atomic<int> layer3{0};
    s.behaviour[kSlotCodec] = [&](MessageBuffer* m) {
        s.FreeBuffer(m);
        inside = true;
        while (!release) std::this_thread::yield();
    };
    s.behaviour[kSlotLayer3] = [&](MessageBuffer* m) {
        s.FreeBuffer(m);
        ++layer3;
    };
    std::thread io([&] { s.Post(kSlotCodec, s.Message(1)); });
    while (!inside) std::this_thread::yield();
    std::thread caller([&] { s.Post(kSlotLayer3, s.Message(2)); });
    release = true;
    // Both threads are joined before the count is read, as either of them may be the one that runs
    // layer 3.
    io.join();
    caller.join();
    EXPECT_EQ(layer3.load(), 1);
}

TEST(RuntimePool, BufferBookkeeping) {
    Stack s;
    MessageBuffer* b = s.GetBuffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sender, kSenderOutside);
    EXPECT_EQ(b->capacity, kNewBuild.messagePayload);
    // Taken while one buffer is out, so exactly one more must be free afterwards; a second free
    // that counted again would give two.
    const std::size_t freeBefore = s.FreeBufferCount();
    s.FreeBuffer(b);
    s.FreeBuffer(b);  // twice is harmless
    EXPECT_EQ(s.FreeBufferCount(), freeBefore + 1);

    Stack old(kOldBuild);
    MessageBuffer* o = old.GetBuffer();
    EXPECT_EQ(o->capacity, kOldBuild.messagePayload);
    old.FreeBuffer(o);
}

TEST(RuntimePool, AHandlersBufferNamesItsSender) {
    Stack s;
    std::uint8_t sender = 0;
    s.behaviour[kSlotLayer2] = [&](MessageBuffer* m) {
        // A buffer taken inside a handler carries the slot of the running instance, where one
        // taken outside carries kSenderOutside.
        MessageBuffer* inner = s.GetBuffer();
        sender = inner->sender;
        s.FreeBuffer(inner);
        s.FreeBuffer(m);
    };
    s.Post(kSlotLayer2, s.Message(1));
    EXPECT_EQ(sender, kSlotLayer2);
}

// Empties the pool in two stages. Ordinary requests are refused while kReservedBuffers are still
// left, and Reserved requests may then take the rest, after which they get null too.
TEST(RuntimePool, RunningDryRefusesOrdinaryUseKeepsTheReserveAndNeverCrashes) {
    Stack s;
    std::vector<MessageBuffer*> held;
    while (MessageBuffer* b = s.GetBuffer(BufferUse::Ordinary)) held.push_back(b);
    EXPECT_EQ(held.size(), kNewBuild.messagePoolBuffers - CWin32Protos::kReservedBuffers);
    // Ordinary requests already fail at this point, so a buffer here proves that prot_get_buffer
    // draws on the reserve.
    MessageBuffer* own = prot_get_buffer(&s);  // the protocol's own frames still get one
    ASSERT_NE(own, nullptr);
    held.push_back(own);
    while (MessageBuffer* b = s.GetBuffer(BufferUse::Reserved)) held.push_back(b);
    EXPECT_EQ(held.size(), kNewBuild.messagePoolBuffers);
    EXPECT_EQ(s.GetBuffer(BufferUse::Reserved), nullptr);
    for (MessageBuffer* b : held) s.FreeBuffer(b);
    EXPECT_EQ(s.FreeBufferCount(), kNewBuild.messagePoolBuffers);
}

TEST(RuntimeTimers, ExpiryBecomesAMessageToTheOwnerInstance) {
    platform::ManualClock clock;
    Stack s(kNewBuild, clock);
    std::atomic<int> expiries{0};
    ExpiryData got{};
    s.behaviour[kSlotLayer2] = [&](MessageBuffer* m) {
        EXPECT_EQ(m->code, MSG_EXPIRY);
        EXPECT_EQ(m->msgClass, kClassTimer);
        // Copied out because the payload goes back to the pool with the buffer on the next line.
        std::memcpy(&got, m->payload + kPayloadData, sizeof got);
        s.FreeBuffer(m);
        ++expiries;
    };
    timer_start(&s, 0x21FF, 2, 's', kSlotLayer2);
    // The timer thread must be asleep on the manual clock before time is moved, so that the
    // advance is what wakes it.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    ASSERT_TRUE(clock.AdvanceAndSettle(2000));
    EXPECT_EQ(expiries.load(), 1);
    EXPECT_EQ(got.id, 0x21FF);
    EXPECT_EQ(got.owner, kSlotLayer2);
    EXPECT_EQ(got.duration, 2000);
}

TEST(RuntimeTimers, AnExpiryWithThePoolEmptyIsDelayedNotLost) {
    platform::ManualClock clock;
    Stack s(kNewBuild, clock);
    std::atomic<int> expiries{0};
    s.behaviour[kSlotLayer2] = [&](MessageBuffer* m) {
        s.FreeBuffer(m);
        ++expiries;
    };
    // Taking the whole pool, reserve included, leaves the expiry no buffer to travel in.
    std::vector<MessageBuffer*> held;
    while (MessageBuffer* b = s.GetBuffer(BufferUse::Reserved)) held.push_back(b);
    timer_start(&s, 0x23FF, 100, 'm', kSlotLayer2);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    ASSERT_TRUE(clock.AdvanceAndSettle(100));
    EXPECT_EQ(expiries.load(), 0);
    for (MessageBuffer* b : held) s.FreeBuffer(b);
    // The timer itself was due at 100 ms; the message arrives one retry interval later, once
    // buffers are free again.
    ASSERT_TRUE(clock.AdvanceAndSettle(CWin32Protos::kExpiryRetryMs));
    EXPECT_EQ(expiries.load(), 1);
}

TEST(RuntimeTimers, LateByFullDurationComparesWithoutDividing) {
    struct Case {
        std::uint64_t lateMs;
        std::int32_t durationMs;
        bool late;
    };
    // The limit is inclusive: 100 ms late on a duration of 100 counts, 99 does not. A duration of
    // 0 gives false however late the timer is, where a division would fail.
    for (const Case c : {Case{99, 100, false}, Case{100, 100, true}, Case{250, 100, true}, Case{0, 0, false},
                         Case{5, 0, false}, Case{1, 1, true}}) {
        EXPECT_EQ(LateByFullDuration(c.lateMs, c.durationMs), c.late) << c.lateMs << " late, duration " << c.durationMs;
    }
}

// Only the old build beeps for a late timer, and its beep is a trace.
TEST(RuntimeTimers, ATimerLateByItsDurationBeepsInTheOldBuildOnly) {
    struct Case {
        const Profile* profile;
        std::uint64_t lateMs;
        std::uint32_t beeps;
    };
    for (const Case c : {Case{&kOldBuild, 99, 0}, Case{&kOldBuild, 100, 1}, Case{&kOldBuild, 150, 1},
                         Case{&kNewBuild, 150, 0}}) {
        // Declared before the stack so that it is destroyed after it, as the stack's timer thread
        // sleeps on this clock until it is stopped.
        platform::ManualClock clock;
        Stack s(*c.profile, clock);
        s.behaviour[kSlotLayer2] = [&](MessageBuffer* m) { s.FreeBuffer(m); };
        timer_start(&s, 0x23FF, 100, 'm', kSlotLayer2);
        ASSERT_TRUE(clock.WaitForSleepers(1));
        // One single advance passes the deadline at 100 ms, so the thread first sees the timer
        // lateMs after it was due. With lateMs 100 it finds 200 ms elapsed and 100 ms late, which
        // is the whole duration.
        ASSERT_TRUE(clock.AdvanceAndSettle(100 + c.lateMs));
        EXPECT_EQ(s.Statistics().fired, 1u);
        EXPECT_EQ(s.LateTimerBeeps(), c.beeps) << c.lateMs << " ms late";
        const bool traced = std::any_of(s.traces.begin(), s.traces.end(),
                                        [](const std::string& t) { return t.starts_with("Beep"); });
        EXPECT_EQ(traced, c.beeps > 0);
    }
}

TEST(RuntimeTrace, PrintfTracesAtTheMessageLevelWithin512Bytes) {
    Stack s;
    prot_printf(&s, "%s", std::string(600, 'x').c_str());
    ASSERT_EQ(s.traces.size(), 1u);
    // The 600 characters are cut to leave one byte of the buffer for the terminator.
    EXPECT_EQ(s.traces[0].size(), CWin32Protos::kPrintfSize - 1);
}

}  // namespace
}  // namespace x75
