// A long run of test requests back to back against a tester that answers on
// its own thread: every record arrives, in order, none lost or doubled, and
// the process does not grow over the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devlink/tests/library_fixture.h"

namespace devlink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeLink;
using testing::LibraryTest;
using testing::ReadBuffers;
using testing::Reply;
using testing::SentSignal;

// Signal code under which every frame in this run is handed to the library, both the hand-made
// setup answers and the scripted tester's replies.
constexpr std::uint8_t kReply = 0xFC;
constexpr std::uint8_t kTestBlockClass = 8;
// A command starts with four header bytes, so byte 4 of the frame is byte 0 of the block (the
// sequence number) and byte 5 is the block type.
constexpr std::size_t kBlockOffset = 4;  // the block inside a test block command
// Seven shares no factor with the nine request kinds, so within 63 consecutive requests each kind
// runs once with an incoming call ahead of its own records.
constexpr int kIncomingCallEvery = 7;
// An upper bound only: the wait ends as soon as a record arrives, so a passing run never spends
// it.
constexpr auto kRecordWait = std::chrono::seconds(10);

// 200 requests make 22 full rounds of the nine kinds, so buffers that are allocated on first use
// exist before the first memory reading.
constexpr int kWarmUpRequests = 200;
constexpr int kMeasuredRequests = 10000;
// Resident growth tolerated over the measured run: allocator noise, not a
// leak (26 leaked bytes a request would pass it, one leaked record ~9 MiB).
constexpr long kGrowthLimitKiB = 256;

// A sanitizer's allocator holds freed memory back (the build says so).
#if defined(LINTOR_SANITIZED_ALLOCATOR)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The second figure in statm is the resident set, counted in pages. With 4096-byte pages the
// factor is 4, so 2500 pages give 10000 KiB. If the file cannot be read the result is 0.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

std::string Number(std::uint32_t k) {
    return std::to_string(k);
}

// Grows the body only when the text would not fit, and zero-fills the gap. {0, 0x83, 1, 2} with
// "in7" at offset 4 becomes 8 bytes: the four given, then 3, 'i', 'n', '7'. The length is a single
// byte, so the text may have at most 255 characters.
void PutCounted(Bytes& body, std::size_t offset, const std::string& text) {
    if (body.size() < offset + 1 + text.size()) body.resize(offset + 1 + text.size(), 0);
    body[offset] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), body.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

// Answers every test block as the tester does, on a thread of its own, and
// counts the blocks (not the breaks) so its replies can carry the count.
class ScriptedTester {
public:
    explicit ScriptedTester(FakeLink& link) : link_(link), thread_([this] { Run(); }) {
        // The hook only queues a copy of the command and returns, so the sending thread never
        // waits for the answer. It also runs on the tester's own thread when the library sends a
        // break from inside a reply.
        link_.OnSend([this](const SentSignal& sent) {
            std::scoped_lock lock(mutex_);
            commands_.push_back(sent.data);
            wake_.notify_one();
        });
    }
    // The flag is set under the lock so that the thread cannot miss it between testing the
    // predicate and going to sleep. The join comes before any member is destroyed, and the hook is
    // cleared because it captures this object.
    ~ScriptedTester() {
        {
            std::scoped_lock lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        link_.OnSend({});
    }

private:
    // Takes one command at a time and releases the lock before answering. Delivering a reply can
    // make the library send again on this same thread, and the hook would then deadlock on the
    // mutex if it were still held.
    void Run() {
        for (;;) {
            Bytes command;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !commands_.empty(); });
                // Stopping takes precedence over queued commands, which are then left unanswered.
                if (stop_) return;
                command = std::move(commands_.front());
                commands_.pop_front();
            }
            // At least six bytes are needed for the block to hold its sequence number and type,
            // which Answer reads without checking.
            if (command.size() > kBlockOffset + 1 && command[1] == kTestBlockClass)
                Answer(Bytes(command.begin() + kBlockOffset, command.end()));
        }
    }

    void Send(Bytes body) { link_.Deliver(kReply, Reply(0x88, std::move(body))); }

    // Replies repeat the block's sequence number so that the library ties them to the running
    // test. The count equals the request number k in LongRun::Request as long as each request
    // sends exactly one block that is not a break.
    void Answer(const Bytes& block) {
        const std::uint8_t seq = block[0];
        const std::uint8_t type = block[1];
        // Returning before the count is raised keeps the break of a data call from shifting the
        // numbers of all later requests.
        if (type == 1) return Send({seq, 8, 0, 0});  // the data call is released
        const std::uint32_t k = count_++;
        // The call goes out before the answer, so its record comes first; Request lists it first
        // for the same reason.
        if (k % kIncomingCallEvery == 0) {
            Bytes call{0, 0x83, 1, 2};
            PutCounted(call, 4, "in" + Number(k));
            Send(call);
        }
        // Wraps at 256, as the casts in Request do: for k = 255 and a salt of 1 both sides give 0.
        const auto byteOf = [k](std::uint32_t salt) { return static_cast<std::uint8_t>(k + salt); };
        switch (type) {
        case 2: {
            char volts[8];
            // Always five digits, so k = 42 is sent as "00042" and must come back as "00042V".
            std::snprintf(volts, sizeof volts, "%05u", k % 100000);
            Bytes reply{seq, 2, 0, 1};
            reply.insert(reply.end(), volts, volts + 5);
            return Send(reply);
        }
        case 3: {
            Bytes numbers{seq, 0x84, 1};
            PutCounted(numbers, 3, Number(k));
            Send(numbers);
            return Send({seq, 3, 1, 1});
        }
        // Odd requests fail with cause k + 1 and even ones pass: k = 3 gives result 1 and cause 4,
        // k = 12 gives result 0.
        case 6: return Send({seq, 6, static_cast<std::uint8_t>(k % 2), byteOf(1)});
        case 7: {
            Bytes reply{seq, 7, 0, '+', 0};
            PutCounted(reply, 11, Number(k));
            return Send(reply);
        }
        case 8: {
            // Byte 57 tells the two kinds of call block apart only because the run asks for its
            // bit error test with pattern argument 0, which is sent as 10, while a data call sends
            // 0 there.
            const bool dataCall = block[57] == 0;
            if (dataCall) return Send({seq, 8, 1, 0});  // the call is up
            const std::uint8_t hours = block[62];
            const std::uint8_t minutes = block[61];
            // With one minute set, interim reports at 20 and 40 seconds become records with 40 and
            // 20 seconds remaining. The final report repeats the duration read from the block, so
            // the test counts as complete.
            for (const std::uint8_t seconds : {20, 40}) Send(Report(seq, true, k, 0, 0, seconds));
            return Send(Report(seq, false, k, hours, minutes, 0));
        }
        case 9:
        case 15: {
            // A query (type 9) gets two entries, a registration (type 15) one, since the
            // comparison subtracts 1.
            for (int entry = 0; entry < 2 - (type == 15); ++entry) {
                Bytes reply{seq, 14, 1, 2};
                PutCounted(reply, 4, Number(k));
                PutCounted(reply, 20, "fwd");
                Send(reply);
            }
            return Send({seq, 15, static_cast<std::uint8_t>(type == 9 ? 0 : 2), byteOf(3)});
        }
        case 14: return Send({seq, 15, 1, 0});
        default: return;
        }
    }

    static Bytes Report(std::uint8_t seq, bool interim, std::uint32_t errors, std::uint8_t h, std::uint8_t m,
                        std::uint8_t s) {
        Bytes report(64, 0);
        const Bytes head{seq, 8, static_cast<std::uint8_t>(interim), 0, 0, s, m, h};
        std::copy(head.begin(), head.end(), report.begin());
        // The error count goes out low byte first: 1000 becomes E8 03 00 00.
        for (int i = 0; i < 4; ++i) report[16 + i] = static_cast<std::uint8_t>(errors >> (8 * i));
        return report;
    }

    FakeLink& link_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Bytes> commands_;
    bool stop_ = false;
    // Touched only by the tester's thread, so it needs no lock.
    std::uint32_t count_ = 0;
    // Declared last so that the mutex, queue, flag and count exist before Run starts using them.
    std::thread thread_;
};

// What one record must hold.
struct Expect {
    std::int32_t job;
    std::int32_t passA;
    // Left empty where the code comes from the library's own translation and is not compared.
    std::optional<std::int32_t> errorCodeA = {};
    int text = -1;  // StringA = 0 ...
    std::string value = {};
};

// The job of each message, kept until the test takes it.
class MessageQueue {
public:
    MessageQueue() : sink_{this, &MessageQueue::Post} {}
    const MessageSink* Sink() const { return &sink_; }
    // Returns nothing only if the queue is still empty when the limit runs out; spurious wake-ups
    // go back to waiting.
    std::optional<std::intptr_t> Next(std::chrono::steady_clock::duration limit) {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, limit, [this] { return !jobs_.empty(); })) return std::nullopt;
        const std::intptr_t job = jobs_.front();
        jobs_.pop_front();
        return job;
    }
    std::size_t Pending() {
        std::scoped_lock lock(mutex_);
        return jobs_.size();
    }

private:
    // Runs on whichever thread produced the record, so it does no more than queue the job under
    // the lock and wake the waiting test.
    static void Post(void* context, std::uint32_t, std::uintptr_t, std::intptr_t lParam) {
        auto* self = static_cast<MessageQueue*>(context);
        {
            std::scoped_lock lock(self->mutex_);
            self->jobs_.push_back(lParam);
        }
        self->posted_.notify_one();
    }

    MessageSink sink_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::intptr_t> jobs_;
};

class LongRun : public LibraryTest {
protected:
    // Sends the library's messages to a queue the test can block on, since the records are
    // produced on the tester's thread.
    void SetUp() override { api.TestThread(messages.Sink()); }

    // Issues request `k` and returns the records it must bring, in order.
    std::vector<Expect> Request(std::uint32_t k) {
        std::vector<Expect> expected;
        if (k % kIncomingCallEvery == 0) expected.push_back({DVLC_INCOMMING_CALL, 1, 0, 1, "in" + Number(k)});
        const std::int32_t code = static_cast<std::uint8_t>(k + 1);
        switch (k % 9) {
        case 0: {
            library.tests.Layer1();
            char volts[8];
            std::snprintf(volts, sizeof volts, "%05uV", k % 100000);
            expected.push_back({DVLC_LAYER1, 1, {}, 0, volts});
            break;
        }
        case 1:
            library.tests.Layer2();
            expected.push_back({DVLC_CONNECTED_INFO, 1, 0, 0, Number(k)});
            expected.push_back({DVLC_LAYER2, 1, {}, 0, "TE  P-MP P-P  DSS1"});
            break;
        case 2:
            // The direction alternates from round to round: k = 2 gives 0, k = 11 gives 1.
            library.tests.DataCall(static_cast<std::int32_t>(k / 9 % 2));
            expected.push_back({DVLC_DATA_CALL, 1});
            break;
        case 3:
            // Steps through 0 to 16, all the service values accepted, including 16, which takes
            // the template path.
            library.tests.Service(static_cast<std::int32_t>(k % 17), 1, 0);
            expected.push_back(k % 2 != 0 ? Expect{DVLC_SERVICE, 2, code} : Expect{DVLC_SERVICE, 1});
            break;
        case 4:
            library.tests.Supplimentary(1, 0, "0301", "");
            expected.push_back({DVLC_SUPPL_SERVICE, 1, 0, 0, Number(k)});
            break;
        case 5:
            library.tests.BERT(1, 0, "00:01", 0, "", "0301");
            expected.push_back({DVLC_BERT, 1, {}, 1, "00:00:40"});
            expected.push_back({DVLC_BERT, 1, {}, 1, "00:00:20"});
            expected.push_back({DVLC_BERT, 1, {}, 0, Number(k)});
            break;
        case 6:
            library.tests.CFI("089");
            expected.push_back({DVLC_CFI, 1, {}, 3, Number(k)});
            expected.push_back({DVLC_CFI, 1, {}, 3, Number(k)});
            expected.push_back({DVLC_CFI, 1, {}, 0, "15"});
            break;
        case 7:
            library.tests.CFI_Delete(1, 0, "089");
            expected.push_back({DVLC_CFI_DELETE, PASS_CALL_FORWARDING_ACTIVE, 0});
            break;
        case 8:
            library.tests.CFI_Provide(1, 0, "089", "030");
            expected.push_back({DVLC_CFI_PROVIDE, 1, {}, 3, Number(k)});
            expected.push_back({DVLC_CFI_PROVIDE, 2, static_cast<std::uint8_t>(k + 3)});
            break;
        }
        return expected;
    }

    // Runs requests [first, first + count) one after the other, each taken
    // to its last record as the main program's waits do.
    void Run(std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t k = first; k < first + count; ++k) {
            // Drops the commands recorded so far, which would otherwise pile up over the run and
            // count as growth.
            link.ClearSent();
            const std::vector<Expect> expected = Request(k);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const Expect& e = expected[i];
                const std::optional<std::intptr_t> job = messages.Next(kRecordWait);
                // A fatal assertion leaves only this function, so the test body checks
                // HasFatalFailure after each call.
                ASSERT_TRUE(job) << "request " << k << " record " << i << " never came";
                ReadBuffers r;
                ASSERT_EQ(api.ReadStructure(r.Targets()), kRecordDelivered) << k;
                ASSERT_EQ(*job, e.job) << "request " << k << " record " << i;
                ASSERT_EQ(r.PassA(), e.passA) << "request " << k << " record " << i;
                if (e.errorCodeA) {
                    ASSERT_EQ(r.ErrorCodeA(), *e.errorCodeA) << "request " << k << " record " << i;
                }
                if (e.text >= 0) {
                    ASSERT_EQ(r.Text(e.text), e.value) << "request " << k << " record " << i;
                }
                ++records;
            }
            // The job must be over here, or the next request would be refused.
            ASSERT_EQ(api.CurrentJob(), DVLC_NONE) << k;
        }
    }

    MessageQueue messages;
    std::size_t records = 0;
};

TEST_F(LongRun, EveryRecordOfTenThousandRequestsArrivesOnceAndInOrderWithoutGrowth) {
    Connect();
    library.jobs.DetectLine();
    link.Deliver(kReply, Answer(0x82, {0, 1}));
    library.jobs.SetConfiguration("S", 0, "123", "4567", "89");
    link.Deliver(kReply, Answer(0x81));
    ASSERT_EQ(api.CurrentJob(), DVLC_NONE);
    while (messages.Pending() != 0) messages.Next(kRecordWait);
    while (!QueueEmpty()) Read();

    // Created only after the setup, whose commands are answered by hand, so its count starts at 0
    // together with request 0.
    ScriptedTester tester(link);
    Run(0, kWarmUpRequests);
    ASSERT_FALSE(HasFatalFailure());
    const long before = ResidentKiB();
    // Continues at k = 200, where the tester's count stands after the warm-up.
    Run(kWarmUpRequests, kMeasuredRequests);
    ASSERT_FALSE(HasFatalFailure());
    const long after = ResidentKiB();

    std::printf("resident size: %ld KiB before, %ld KiB after %d requests (%zu records)\n", before, after,
                kMeasuredRequests, records);
    RecordProperty("resident_kib_before", static_cast<int>(before));
    RecordProperty("resident_kib_after", static_cast<int>(after));
    // Run stops at the last expected record, so a doubled or surplus one would show up only here,
    // as a message or record left over.
    EXPECT_EQ(messages.Pending(), 0u);
    EXPECT_TRUE(QueueEmpty());
    if (!kSanitized) {
        EXPECT_LT(after - before, kGrowthLimitKiB);
    }
}

}  // namespace
}  // namespace devlink
