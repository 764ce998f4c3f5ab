// The test requests end to end: a program binds libdevlink.so (and through
// it libx75port.so) and runs them against the tester emulator on a
// pseudo-terminal, found through the port map.
#include <dlfcn.h>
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
#include <vector>

#include "devlink/devlink.h"
#include "devlink/tests/record_buffers.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/pty/pty.h"

namespace devlink {
namespace {

using namespace std::chrono_literals;
using testing::ReadBuffers;

constexpr int kPort = 7;
constexpr auto kRecordWait = 10s;
constexpr std::uint8_t kTestBlockClass = 8;

// The library's exports, bound by name as the programs bind them.
struct Devlink {
    // A failed load leaves a null handle, which the fixture's SetUp reports together with dlerror.
    Devlink() : handle(dlopen(DEVLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Devlink() {
        if (handle != nullptr) dlclose(handle);
    }
    // The result is null when the library does not export the name. The cast cannot check the
    // signature, so `Fn` must match the export's declaration.
    template <typename Fn>
    Fn Bind(const char* name) const {
        return reinterpret_cast<Fn>(dlsym(handle, name));
    }
    void* handle;
};

// The jobs of the messages, in the order they were posted.
class Messages {
public:
    // The sink holds the address of this object, so the object must stay in place for as long as
    // the library may post to it.
    Messages() : sink_{this, &Messages::Post} {}
    const MessageSink* Sink() const { return &sink_; }
    // Takes the oldest posted job. Because the wait tests the queue itself, a job posted before
    // the call is returned at once and a spurious wakeup does not end the wait; nullopt means that
    // the time ran out.
    std::optional<std::intptr_t> Next(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, limit, [this] { return !jobs_.empty(); })) return std::nullopt;
        const std::intptr_t job = jobs_.front();
        jobs_.pop_front();
        return job;
    }

private:
    // Runs on the thread that posts. The lock is released before the notify, so the woken reader
    // does not run straight into a held mutex.
    static void Post(void* context, std::uint32_t, std::uintptr_t, std::intptr_t lParam) {
        auto* self = static_cast<Messages*>(context);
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

// The second number of statm is the resident size in pages. With pages of 4096 bytes it is
// multiplied by 4 to give KiB.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct Record {
    std::intptr_t job;
    ReadBuffers values;
};

// Each test gets its own emulator, port map and library session. SetUp carries the session through
// open, line detection and configuration, so a test begins with an idle job API and an empty
// message queue.
class TestJobsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(dll.handle, nullptr) << dlerror();
        // The port has to be in the map before openCommport looks for it.
        map.Map(kPort, tester.SlavePath());
        tester.Start();
        Bind(testThread, "TestThread");
        Bind(endTestThread, "EndTestThread");
        Bind(readStructure, "ReadStructure");
        Bind(openCommport, "RequestOpenCommport");
        Bind(setConfiguration, "SetConfiguration");
        Bind(detectLine, "DetectLine");
        Bind(layer1, "Layer1");
        Bind(layer2, "Layer2");
        Bind(dataCall, "DataCall");
        Bind(service, "Service");
        Bind(supplementary, "Supplimentary");
        Bind(bert, "BERT");
        Bind(cfi, "CFI");
        // A failed ASSERT in Bind leaves only Bind, so SetUp must stop here itself before it calls
        // through a null pointer.
        ASSERT_FALSE(HasFatalFailure());

        // The sink comes first, since the results of all later requests are announced through it.
        testThread(messages.Sink());
        openCommport(kPort);
        const std::vector<Record> open = Until(DVLC_OPEN_COMM_PORT);
        ASSERT_EQ(open.back().values.PassA(), PASS_OK);
        detectLine();
        ASSERT_EQ(Until(DVLC_DETECTED_LINE).back().values.PassA(), PASS_OK);
        // The numbers 123 and 4567 come back in the test blocks of the two data calls in
        // AWholeLineTest.
        setConfiguration("S", 0, "123", "4567", "89");
        ASSERT_EQ(Until(DVLC_SET_CONFIGURATION).back().values.PassA(), PASS_OK);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, in which case the pointer may still be
        // null.
        if (endTestThread != nullptr) endTestThread();
    }

    template <typename Fn>
    void Bind(Fn& fn, const char* name) {
        fn = dll.Bind<Fn>(name);
        ASSERT_NE(fn, nullptr) << name;
    }

    // Every record until (and with) the first of `job`; empty when it never came.
    std::vector<Record> Until(std::intptr_t job) {
        std::vector<Record> records;
        // Each message announces one queued record, so exactly one ReadStructure per message keeps
        // the two queues in step.
        for (;;) {
            const std::optional<std::intptr_t> next = messages.Next(kRecordWait);
            if (!next) {
                ADD_FAILURE() << "no record for job " << job;
                return records;
            }
            // A new Record starts with its marks in place, so a value that ReadStructure did not
            // write cannot pass for one left by the previous record.
            Record record{*next, {}};
            auto& v = record.values;
            auto& n = v.numbers;
            std::array<char*, RESULT_TEXT_COUNT> t{};
            for (std::size_t i = 0; i < t.size(); ++i) t[i] = v.texts[i].data();
            EXPECT_EQ(readStructure(&v.available, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], t[0], t[1],
                                    t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], v.path.data()),
                      0);
            records.push_back(record);
            if (*next == job) return records;
        }
    }
    // The next `count` records, all of job `job`.
    std::vector<Record> Only(std::intptr_t job, std::size_t count = 1) {
        std::vector<Record> records;
        // One Until call may also return records of other jobs that came first. They are kept so
        // that the check below reports them. An empty batch means the wait timed out, and the loop
        // gives up.
        while (records.size() < count) {
            std::vector<Record> more = Until(job);
            if (more.empty()) break;
            records.insert(records.end(), more.begin(), more.end());
        }
        for (const Record& r : records) EXPECT_EQ(r.job, job);
        return records;
    }
    Record Final(std::intptr_t job) {
        std::vector<Record> records = Only(job);
        EXPECT_EQ(records.size(), 1u);
        // When no record came, job -2 with unwritten buffers is returned, so the caller's
        // expectations fail instead of reading from an empty vector.
        return records.empty() ? Record{-2, {}} : records.back();
    }
    // The test blocks the tester received, each from its sequence byte.
    std::vector<emulator::Bytes> Blocks() {
        std::vector<emulator::Bytes> blocks;
        for (const emulator::Command& c : tester.Commands())
            if (c.cls == kTestBlockClass) blocks.push_back(c.body);
        return blocks;
    }

    // Members are destroyed in reverse order: the message sink goes first and the library is
    // unloaded last. The session must therefore end in TearDown, while the sink still exists.
    Devlink dll;
    testing_pty::PortMapFolder map;
    emulator::TesterEmulator tester;
    Messages messages;

    // The types are taken from the header's declarations, so a changed export signature breaks the
    // calls here at compile time.
    decltype(&::TestThread) testThread = nullptr;
    decltype(&::EndTestThread) endTestThread = nullptr;
    decltype(&::ReadStructure) readStructure = nullptr;
    decltype(&::RequestOpenCommport) openCommport = nullptr;
    decltype(&::SetConfiguration) setConfiguration = nullptr;
    decltype(&::DetectLine) detectLine = nullptr;
    decltype(&::Layer1) layer1 = nullptr;
    decltype(&::Layer2) layer2 = nullptr;
    decltype(&::DataCall) dataCall = nullptr;
    decltype(&::Service) service = nullptr;
    decltype(&::Supplimentary) supplementary = nullptr;
    decltype(&::BERT) bert = nullptr;
    decltype(&::CFI) cfi = nullptr;
};

TEST_F(TestJobsEndToEnd, AWholeLineTest) {
    layer1();
    Record r = Final(DVLC_LAYER1);
    EXPECT_EQ(r.values.PassA(), PASS_OK);
    EXPECT_EQ(r.values.Text(0), "40.12V");
    EXPECT_EQ(r.values.Text(1), "Non-Restricted");
    EXPECT_EQ(r.values.Text(2), "-1.50V");

    layer2();
    r = Final(DVLC_LAYER2);
    EXPECT_EQ(r.values.PassA(), PASS_OK);
    EXPECT_EQ(r.values.Text(0), "TE  P-MP  DSS1");

    for (const std::int32_t direction : {0, 1}) {
        dataCall(direction);
        r = Final(DVLC_DATA_CALL);
        EXPECT_EQ(r.values.PassA(), PASS_OK) << direction;
    }
    const auto blocks = Blocks();
    // Indexes 0 and 1 are layer 1 and layer 2, 2 and 3 the first call and its break, 4 and 5 the
    // second call and its break.
    ASSERT_GE(blocks.size(), 6u);  // layer 1, layer 2, two calls each broken off
    EXPECT_EQ(blocks[2][1], 8);
    EXPECT_EQ(blocks[2][2], 1);                                                  // B1 calls B2
    // The number is stored with its count in front: 3 and then "123" in bytes 4 to 7.
    EXPECT_EQ(emulator::Bytes(blocks[2].begin() + 4, blocks[2].begin() + 8), (emulator::Bytes{3, '1', '2', '3'}));
    EXPECT_EQ(blocks[3][1], 1);                                                  // its break
    EXPECT_EQ(blocks[4][2], 2);                                                  // B2 calls B1
    EXPECT_EQ(emulator::Bytes(blocks[4].begin() + 4, blocks[4].begin() + 9), (emulator::Bytes{4, '4', '5', '6', '7'}));
}

TEST_F(TestJobsEndToEnd, AFailedDataCallBringsItsCause) {
    // The script is changed before the request, and the cause 0x2A must then appear both as
    // ErrorCodeA and inside the text.
    tester.UpdateScript([](emulator::TesterScript& s) { s.bitError.verdict = emulator::Verdict::Fails(0x2A); });
    dataCall(0);
    const Record r = Final(DVLC_DATA_CALL);
    EXPECT_EQ(r.values.PassA(), PASS_FAILED_WITH_CODE);
    EXPECT_EQ(r.values.ErrorCodeA(), 0x2A);
    EXPECT_EQ(r.values.Text(0), "BERT error[0x01:0x2A]");
}

TEST_F(TestJobsEndToEnd, EveryBearerServiceAndTeleservice) {
    static constexpr std::uint8_t kFailing = 6;  // telefax G2/3
    tester.UpdateScript([](emulator::TesterScript& s) { s.service.byKind[kFailing] = emulator::Verdict::Fails(47); });
    // All 16 kinds run in one session, so the kinds after the failing one also show that a failure
    // does not block the next request.
    for (std::int32_t kind = 0; kind < 16; ++kind) {
        service(kind, 0, 0);
        const Record r = Final(DVLC_SERVICE);
        if (kind == kFailing) {
            EXPECT_EQ(r.values.PassA(), PASS_FAILED_WITH_CODE);
            EXPECT_EQ(r.values.ErrorCodeA(), 47);
        } else {
            EXPECT_EQ(r.values.PassA(), PASS_OK) << kind;
        }
    }
}

TEST_F(TestJobsEndToEnd, SupplementaryServicesWithTheirResultPairs) {
    // The keys are tester codes and not request numbers: request 0 is answered by entry 3, request
    // 6 by entry 5 and request 1 by entry 23.
    tester.UpdateScript([](emulator::TesterScript& s) {
        s.supplementary.byTesterCode[3] = {{{'+', 0}, {'?', 17}, {'-', 0}, {'t', 0}}, ""};
        s.supplementary.byTesterCode[5] = {{{'p', 0}, {'*', 34}, {'+', 0}}, ""};
        s.supplementary.byTesterCode[23] = {{{'+', 0}}, "0301234"};
    });
    supplementary(0, 0, "", "");  // the identification group's shared request
    Record r = Final(DVLC_SUPPL_SERVICE);
    // The numbers alternate between pass value and error code, one pair for each result. '+' gives
    // 1, 0; '?' with 17 gives 2, 17; '-' with 0 gives 2, 257; 't' gives 1, 0.
    EXPECT_EQ(r.values.numbers, (std::array<std::int32_t, 8>{1, 0, 2, 17, 2, 257, 1, 0}));
    supplementary(6, 1, "", "");  // the call-forwarding group's shared request
    r = Final(DVLC_SUPPL_SERVICE);
    // Only three results were sent, so the fourth pair is 0, 0. '*' with 34 gives 2, 34, and 'p'
    // counts as passed.
    EXPECT_EQ(r.values.numbers, (std::array<std::int32_t, 8>{1, 0, 2, 34, 1, 0, 0, 0}));
    supplementary(1, 0, "0301234", "");
    r = Final(DVLC_SUPPL_SERVICE);
    EXPECT_EQ(r.values.PassA(), PASS_OK);
    EXPECT_EQ(r.values.Text(0), "0301234");
}

TEST_F(TestJobsEndToEnd, ABitErrorTestWithInterimReportsAndOneEndedEarly) {
    tester.UpdateScript([](emulator::TesterScript& s) {
        // Interim reports state the time elapsed, while StringB shows the time left of the 15
        // minutes: 5:30 gives 00:09:30 and 10:00 gives 00:05:00.
        s.bitError.interim = {{0, 5, 30, 3}, {0, 10, 0, 4}};
        s.bitError.runToSetTime = true;
        s.bitError.final = std::nullopt;
    });
    bert(1, 0, "00:15", 0, "", "0301");
    std::vector<Record> records = Only(DVLC_BERT, 3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].values.Text(1), "00:09:30");
    EXPECT_EQ(records[1].values.Text(1), "00:05:00");
    EXPECT_EQ(records[0].values.PassA(), PASS_OK);
    EXPECT_EQ(records[2].values.PassA(), PASS_OK);
    // The final record shows the time run, here the whole set time, and not the time left.
    EXPECT_EQ(records[2].values.Text(1), "00:15:00");

    tester.UpdateScript([](emulator::TesterScript& s) {
        s.bitError.interim = {{0, 5, 0, 1}};
        // The final report comes at 7:12 of the 15 minutes, which makes the result a failure with
        // its own code. StringB then holds the time reached and StringA the report's last number,
        // 9.
        s.bitError.final = emulator::BitErrorReport{0, 7, 12, 9};
    });
    bert(2, 0, "00:15", 0, "", "0301");
    records = Only(DVLC_BERT, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].values.PassA(), PASS_FAILED_WITH_CODE);
    EXPECT_EQ(records[1].values.ErrorCodeA(), RESULT_BERT_ENDED_EARLY);
    EXPECT_EQ(records[1].values.Text(1), "00:07:12");
    EXPECT_EQ(records[1].values.Text(0), "9");
}

TEST_F(TestJobsEndToEnd, CallForwardingWithTwoEntriesThenTheFinalRecord) {
    tester.UpdateScript([](emulator::TesterScript& s) {
        s.callForwarding.entries = {{1, 0, "0301234", "0897654"}, {2, 1, "0301235", "0897655"}};
        s.callForwarding.status = 1;
    });
    cfi("0301234");
    // Two entries and the closing record all arrive under the same job. StringA tells them apart:
    // 14 in the first entry's record, 15 in the closing one.
    const std::vector<Record> records = Only(DVLC_CFI, 3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].values.Text(0), "14");
    EXPECT_EQ(records[0].values.Text(3), "0301234");
    EXPECT_EQ(records[1].values.Text(4), "0897655");
    EXPECT_EQ(records[2].values.Text(0), "15");
    EXPECT_EQ(records[2].values.PassA(), PASS_CALL_FORWARDING_ACTIVE);
}

TEST_F(TestJobsEndToEnd, AnIncomingCallAndCallNumbersWhileATestRuns) {
    tester.UpdateScript([](emulator::TesterScript& s) {
        // The second number is absent on purpose: StringB must stay empty and the third number
        // must remain in StringC instead of moving up.
        s.callNumbersDuringTest = emulator::CallNumbers{"0301234", std::nullopt, "0897654"};
        // Without an answer the layer 2 test stays open, so everything that follows happens while
        // a job is running.
        s.layer2.verdict = emulator::Verdict::NoAnswer();
    });
    layer2();
    const std::vector<Record> numbers = Until(DVLC_CONNECTED_INFO);
    // Until also returns whatever came earlier, so a size of 1 shows that no other record preceded
    // this one.
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0].values.PassA(), PASS_OK);
    EXPECT_EQ(numbers[0].values.Text(0), "0301234");
    EXPECT_EQ(numbers[0].values.Text(1), "");
    EXPECT_EQ(numbers[0].values.Text(2), "0897654");
    emulator::IncomingCall call;
    call.calling = "0301111";
    tester.SendIncomingCall(call);
    const std::vector<Record> incoming = Until(DVLC_INCOMMING_CALL);
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0].values.Text(1), "0301111");

    // The test is still running: a second request is refused under its own job.
    layer1();
    // A single record also shows that no layer 2 result slipped in before the refusal.
    EXPECT_EQ(Until(DVLC_LAYER1).size(), 1u);
}

TEST_F(TestJobsEndToEnd, RequestsBackToBackDeliverEveryRecordInOrderWithoutGrowth) {
    constexpr int kWarmUp = 100;
    constexpr int kMeasured = 2000;
    constexpr long kGrowthLimitKiB = 512;  // allocator noise; the run's own records alone are ~1.8 MiB
    tester.UpdateScript([](emulator::TesterScript& s) { s.bitError.runToSetTime = true; });
    // A failed ASSERT inside the lambda ends only the lambda, which is why HasFatalFailure is
    // checked after each call.
    const auto run = [&](int first, int count) {
        for (int k = first; k < first + count; ++k) {
            // The emulator runs in this process, and the commands it remembers would otherwise
            // count as growth.
            tester.ClearHistory();
            std::size_t records = 1;
            std::intptr_t job = 0;
            // Seven kinds of request take turns. The measured run continues at k = 100, so it
            // starts with 100 % 7 = 2, a data call.
            switch (k % 7) {
            case 0: layer1(), job = DVLC_LAYER1; break;
            case 1: layer2(), job = DVLC_LAYER2; break;
            case 2: dataCall(k % 2), job = DVLC_DATA_CALL; break;
            case 3: service(k % 16, 0, 0), job = DVLC_SERVICE; break;
            case 4: supplementary(0, 0, "", ""), job = DVLC_SUPPL_SERVICE; break;
            // This is the one request here that brings two records. Both must be read, or the
            // second would be taken for part of the next request.
            case 5: bert(1, 0, "00:01", 0, "", "0301"), job = DVLC_BERT, records = 2; break;
            case 6: cfi("0301"), job = DVLC_CFI; break;
            }
            const std::vector<Record> got = Only(job, records);
            ASSERT_EQ(got.size(), records) << "request " << k;
            for (const Record& r : got) ASSERT_EQ(r.values.PassA(), PASS_OK) << "request " << k;
        }
    };
    // The warm-up lets first-use allocations happen before the starting size is taken.
    run(0, kWarmUp);
    ASSERT_FALSE(HasFatalFailure());
    const long before = ResidentKiB();
    run(kWarmUp, kMeasured);
    ASSERT_FALSE(HasFatalFailure());
    const long after = ResidentKiB();
    std::printf("resident size through the emulator: %ld KiB before, %ld KiB after %d requests\n", before, after,
                kMeasured);
    RecordProperty("resident_kib_before", static_cast<int>(before));
    RecordProperty("resident_kib_after", static_cast<int>(after));
    // Nothing more is on its way.
    EXPECT_FALSE(messages.Next(100ms));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers keep memory of their own that changes the resident size, so the limit applies
    // only to builds without them.
    EXPECT_LT(after - before, kGrowthLimitKiB);
#endif
}

}  // namespace
}  // namespace devlink
