// The test requests end to end: a program binds libdevlink.so (and through
// it libx75port.so) and runs them against the tester emulator on a
// pseudo-terminal, found through the port map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "devlink/tests/e2e/loaded_devlink.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/pty/pty.h"

namespace devlink {
namespace {

using namespace std::chrono_literals;
using e2e::DevlinkLibrary;
using e2e::Result;

// Drives the test requests through the loaded library and checks both ends: the records that reach
// a result window and the commands the tester emulator received. Until takes records from the
// window up to a given job, Only and Final build on it, and Blocks reads the emulator's side.
// SetUp opens the port, detects the line and sets the configuration, in that order, so a test body
// starts with a session ready for requests. A test that needs special answers changes the
// emulator's script before it sends its request, then matches the records in order of arrival.
constexpr int kPort = 7;
// Applies to one record, not to a whole test: Until starts a new wait for each record it takes.
constexpr auto kRecordWait = 10s;
constexpr std::uint8_t kTestBlockClass = 8;

// Reads the second field of statm, which counts pages, and turns it into KiB: with 4096-byte
// pages, 300 pages give 300 * 4 = 1200. If the file can't be read, both values stay 0 and so does
// the result.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Copies the numbers into a std::array so that a test can compare all eight with one EXPECT_EQ.
// They alternate as pass value and code, one pair for each result.
std::array<std::int32_t, 8> Numbers(const Result& r) {
    std::array<std::int32_t, 8> numbers{};
    std::copy(std::begin(r.numbers), std::end(r.numbers), numbers.begin());
    return numbers;
}

class TestJobsEndToEnd : public ::testing::Test {
protected:
    // The port map and the emulator must be in place before the open request, and the window must
    // be announced before it too, or the records would have nowhere to go. A failed ASSERT here
    // makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        map.Map(kPort, tester.SlavePath());
        tester.Start();
        dll.TestThread(&window.sink);
        dll.RequestOpenCommport(kPort);
        ASSERT_EQ(Until(DVLC_OPEN_COMM_PORT).back().PassA(), PASS_OK);
        dll.DetectLine();
        ASSERT_EQ(Until(DVLC_DETECTED_LINE).back().PassA(), PASS_OK);
        // The two numbers come back in the data call blocks: "123" is dialled for direction 0 and
        // "4567" for direction 1.
        dll.SetConfiguration("S", 0, "123", "4567", "89");
        ASSERT_EQ(Until(DVLC_SET_CONFIGURATION).back().PassA(), PASS_OK);
    }
    // The library holds the window's sink, so the session has to end before the members are
    // destroyed.
    void TearDown() override { dll.EndTestThread(); }

    // Every record until (and with) the first of `job`.
    std::vector<Result> Until(std::intptr_t job) {
        std::vector<Result> records;
        for (;;) {
            const std::optional<Result> next = window.Next(kRecordWait);
            if (!next) {
                ADD_FAILURE() << "no record for job " << job;
                // A marker record with a job that no test asks for. It keeps the vector from being
                // empty, so callers may use back() after a timeout as well.
                records.push_back(Result{.job = -2});
                return records;
            }
            records.push_back(*next);
            if (next->job == job) return records;
        }
    }
    // The next `count` records, all of job `job`.
    std::vector<Result> Only(std::intptr_t job, std::size_t count = 1) {
        std::vector<Result> records;
        while (records.size() < count) {
            const std::vector<Result> more = Until(job);
            records.insert(records.end(), more.begin(), more.end());
            // Until ended on its marker, so waiting again would only add another timeout for each
            // record still missing.
            if (more.back().job != job) break;
        }
        // Records of other jobs are kept in the vector, so a stray one fails here and also upsets
        // the caller's count.
        for (const Result& r : records) EXPECT_EQ(r.job, job);
        return records;
    }
    // For requests answered by exactly one record. The checks are not fatal: after a failure the
    // caller still gets the last record and goes on.
    Result Final(std::intptr_t job) {
        const std::vector<Result> records = Only(job);
        EXPECT_EQ(records.size(), 1u);
        return records.back();
    }
    // The test blocks the tester received, each from its sequence byte.
    std::vector<emulator::Bytes> Blocks() {
        std::vector<emulator::Bytes> blocks;
        for (const emulator::Command& c : tester.Commands())
            if (c.cls == kTestBlockClass) blocks.push_back(c.body);
        return blocks;
    }

    const DevlinkLibrary& dll = DevlinkLibrary::Get();
    testing_pty::PortMapFolder map;
    emulator::TesterEmulator tester;
    e2e::ResultWindow window;
};

// Sets no script, so the expected voltages and texts are the emulator's default answers.
TEST_F(TestJobsEndToEnd, AWholeLineTest) {
    dll.Layer1();
    Result r = Final(DVLC_LAYER1);
    EXPECT_EQ(r.PassA(), PASS_OK);
    EXPECT_EQ(r.Text(0), "40.12V");
    EXPECT_EQ(r.Text(1), "Non-Restricted");
    EXPECT_EQ(r.Text(2), "-1.50V");

    dll.Layer2();
    r = Final(DVLC_LAYER2);
    EXPECT_EQ(r.PassA(), PASS_OK);
    EXPECT_EQ(r.Text(0), "TE  P-MP  DSS1");

    for (const std::int32_t direction : {0, 1}) {
        dll.DataCall(direction);
        r = Final(DVLC_DATA_CALL);
        EXPECT_EQ(r.PassA(), PASS_OK) << direction;
    }
    const auto blocks = Blocks();
    // Guards the indexing below. Blocks 0 and 1 are the layer tests, 2 and 3 the first call and
    // its break, 4 and 5 the second call and its break.
    ASSERT_GE(blocks.size(), 6u);  // layer 1, layer 2, two calls each broken off
    EXPECT_EQ(blocks[2][1], 8);
    EXPECT_EQ(blocks[2][2], 1);                                                  // B1 calls B2
    // The number to dial starts at byte 4 with its length: 3, then '1', '2', '3', hence the range
    // 4 to 8. The four-digit number below needs one byte more.
    EXPECT_EQ(emulator::Bytes(blocks[2].begin() + 4, blocks[2].begin() + 8), (emulator::Bytes{3, '1', '2', '3'}));
    EXPECT_EQ(blocks[3][1], 1);                                                  // its break
    EXPECT_EQ(blocks[4][2], 2);                                                  // B2 calls B1
    EXPECT_EQ(emulator::Bytes(blocks[4].begin() + 4, blocks[4].begin() + 9), (emulator::Bytes{4, '4', '5', '6', '7'}));
}

// The failure is scripted on the bit error test because a data call runs as one; that is also why
// its text speaks of BERT. The cause 0x2A must show up both as the error code and in the text.
TEST_F(TestJobsEndToEnd, AFailedDataCallBringsItsCause) {
    tester.UpdateScript([](emulator::TesterScript& s) { s.bitError.verdict = emulator::Verdict::Fails(0x2A); });
    dll.DataCall(0);
    const Result r = Final(DVLC_DATA_CALL);
    EXPECT_EQ(r.PassA(), PASS_FAILED_WITH_CODE);
    EXPECT_EQ(r.ErrorCodeA(), 0x2A);
    EXPECT_EQ(r.Text(0), "BERT error[0x01:0x2A]");
}

TEST_F(TestJobsEndToEnd, EveryBearerServiceAndTeleservice) {
    static constexpr std::uint8_t kFailing = 6;  // telefax G2/3
    // Only one kind fails, so a request sent with the wrong kind shows up either as a missing
    // failure or as an unexpected one.
    tester.UpdateScript([](emulator::TesterScript& s) { s.service.byKind[kFailing] = emulator::Verdict::Fails(47); });
    for (std::int32_t kind = 0; kind < 16; ++kind) {
        dll.Service(kind, 0, 0);
        const Result r = Final(DVLC_SERVICE);
        if (kind == kFailing) {
            EXPECT_EQ(r.PassA(), PASS_FAILED_WITH_CODE);
            EXPECT_EQ(r.ErrorCodeA(), 47);
        } else {
            EXPECT_EQ(r.PassA(), PASS_OK) << kind;
        }
    }
}

// Each scripted pair becomes a pass value and a code: '+', 't' and 'p' give 1 and 0, '?' and '*'
// give 2 and the tester's code, '-' gives 2 and 257. Pairs that the script leaves out stay 0, 0,
// as at the end of the second reply.
TEST_F(TestJobsEndToEnd, SupplementaryServicesWithTheirResultPairs) {
    tester.UpdateScript([](emulator::TesterScript& s) {
        s.supplementary.byTesterCode[3] = {{{'+', 0}, {'?', 17}, {'-', 0}, {'t', 0}}, ""};
        s.supplementary.byTesterCode[5] = {{{'p', 0}, {'*', 34}, {'+', 0}}, ""};
        s.supplementary.byTesterCode[23] = {{{'+', 0}}, "0301234"};
    });
    dll.Supplimentary(0, 0, "", "");  // the identification group's shared request
    Result r = Final(DVLC_SUPPL_SERVICE);
    EXPECT_EQ(Numbers(r), (std::array<std::int32_t, 8>{1, 0, 2, 17, 2, 257, 1, 0}));
    dll.Supplimentary(6, 1, "", "");  // the call-forwarding group's shared request
    r = Final(DVLC_SUPPL_SERVICE);
    EXPECT_EQ(Numbers(r), (std::array<std::int32_t, 8>{1, 0, 2, 34, 1, 0, 0, 0}));
    dll.Supplimentary(1, 0, "0301234", "");
    r = Final(DVLC_SUPPL_SERVICE);
    EXPECT_EQ(r.PassA(), PASS_OK);
    EXPECT_EQ(r.Text(0), "0301234");
}

TEST_F(TestJobsEndToEnd, ABitErrorTestWithInterimReportsAndOneEndedEarly) {
    tester.UpdateScript([](emulator::TesterScript& s) {
        // Hours, minutes, seconds and errors. An interim record shows the time left of the 15
        // minutes: 5:30 elapsed gives 00:09:30, and 10:00 gives 00:05:00.
        s.bitError.interim = {{0, 5, 30, 3}, {0, 10, 0, 4}};
        s.bitError.runToSetTime = true;
        s.bitError.final = std::nullopt;
    });
    dll.BERT(1, 0, "00:15", 0, "", "0301");
    std::vector<Result> records = Only(DVLC_BERT, 3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Text(1), "00:09:30");
    EXPECT_EQ(records[1].Text(1), "00:05:00");
    EXPECT_EQ(records[0].PassA(), PASS_OK);
    EXPECT_EQ(records[2].PassA(), PASS_OK);
    EXPECT_EQ(records[2].Text(1), "00:15:00");

    tester.UpdateScript([](emulator::TesterScript& s) {
        s.bitError.interim = {{0, 5, 0, 1}};
        // The final report comes at 7:12 of 15 minutes, so the record fails as ended early and
        // shows the elapsed time, not the time left.
        s.bitError.final = emulator::BitErrorReport{0, 7, 12, 9};
    });
    dll.BERT(2, 0, "00:15", 0, "", "0301");
    records = Only(DVLC_BERT, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].PassA(), PASS_FAILED_WITH_CODE);
    EXPECT_EQ(records[1].ErrorCodeA(), RESULT_BERT_ENDED_EARLY);
    EXPECT_EQ(records[1].Text(1), "00:07:12");
    EXPECT_EQ(records[1].Text(0), "9");
}

// Each entry brings a record of its own whose first text is "14"; the closing record has "15" and
// carries the status as its pass value. Two entries therefore make three records under one job.
TEST_F(TestJobsEndToEnd, CallForwardingWithTwoEntriesThenTheFinalRecord) {
    tester.UpdateScript([](emulator::TesterScript& s) {
        s.callForwarding.entries = {{1, 0, "0301234", "0897654"}, {2, 1, "0301235", "0897655"}};
        s.callForwarding.status = 1;
    });
    dll.CFI("0301234");
    const std::vector<Result> records = Only(DVLC_CFI, 3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Text(0), "14");
    EXPECT_EQ(records[0].Text(3), "0301234");
    EXPECT_EQ(records[1].Text(4), "0897655");
    EXPECT_EQ(records[2].Text(0), "15");
    EXPECT_EQ(records[2].PassA(), PASS_CALL_FORWARDING_ACTIVE);
}

TEST_F(TestJobsEndToEnd, AnIncomingCallAndCallNumbersWhileATestRuns) {
    tester.UpdateScript([](emulator::TesterScript& s) {
        s.callNumbersDuringTest = emulator::CallNumbers{"0301234", std::nullopt, "0897654"};
        // With no answer the layer 2 test stays open, which leaves room for the call numbers, the
        // incoming call and the refused request while it runs.
        s.layer2.verdict = emulator::Verdict::NoAnswer();
    });
    dll.Layer2();
    const std::vector<Result> numbers = Until(DVLC_CONNECTED_INFO);
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0].PassA(), PASS_OK);
    EXPECT_EQ(numbers[0].Text(0), "0301234");
    EXPECT_EQ(numbers[0].Text(1), "");
    EXPECT_EQ(numbers[0].Text(2), "0897654");
    emulator::IncomingCall call;
    call.calling = "0301111";
    tester.SendIncomingCall(call);
    const std::vector<Result> incoming = Until(DVLC_INCOMMING_CALL);
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0].Text(1), "0301111");

    // The test is still running: a second request is refused under its own job.
    dll.Layer1();
    // A size of 1 also shows that no layer 2 record came first.
    EXPECT_EQ(Until(DVLC_LAYER1).size(), 1u);
}

// Measures the resident size before and after many requests, so memory kept for each request shows
// up as growth.
TEST_F(TestJobsEndToEnd, RequestsBackToBackDeliverEveryRecordInOrderWithoutGrowth) {
    constexpr int kWarmUp = 100;
    constexpr int kMeasured = 2000;
    tester.UpdateScript([](emulator::TesterScript& s) { s.bitError.runToSetTime = true; });
    // An ASSERT inside the lambda leaves only the lambda, so the test checks HasFatalFailure after
    // each run.
    const auto run = [&](int first, int count) {
        for (int k = first; k < first + count; ++k) {
            // The emulator lives in this process, so the commands it remembers would count as
            // growth of the library.
            tester.ClearHistory();
            std::size_t records = 1;
            std::intptr_t job = 0;
            // The remainders 0 to 6 take the seven requests in turn. Each turn moves k on by 7, so
            // the data call alternates its direction (k = 2, 9, 16 gives 0, 1, 0) and the service
            // works through all 16 kinds.
            switch (k % 7) {
            case 0: dll.Layer1(), job = DVLC_LAYER1; break;
            case 1: dll.Layer2(), job = DVLC_LAYER2; break;
            case 2: dll.DataCall(k % 2), job = DVLC_DATA_CALL; break;
            case 3: dll.Service(k % 16, 0, 0), job = DVLC_SERVICE; break;
            case 4: dll.Supplimentary(0, 0, "", ""), job = DVLC_SUPPL_SERVICE; break;
            case 5: dll.BERT(1, 0, "00:01", 0, "", "0301"), job = DVLC_BERT, records = 2; break;
            case 6: dll.CFI("0301"), job = DVLC_CFI; break;
            }
            const std::vector<Result> got = Only(job, records);
            ASSERT_EQ(got.size(), records) << "request " << k;
            for (const Result& r : got) ASSERT_EQ(r.PassA(), PASS_OK) << "request " << k;
        }
    };
    // The warm-up lets one-time allocations happen before the first measurement. The measured run
    // goes on counting from 100.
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
    EXPECT_FALSE(window.Next(100ms));
#if !defined(LINTOR_SANITIZED_ALLOCATOR)  // a sanitizer's allocator holds freed memory back
    // Spread over 2000 requests the limit is about 262 bytes each, so losing one record per
    // request would exceed it.
    constexpr long kGrowthLimitKiB = 512;  // allocator noise; the run's own records alone are ~1.8 MiB
    EXPECT_LT(after - before, kGrowthLimitKiB);
#endif
}

}  // namespace
}  // namespace devlink
