// The job API under concurrent callers: the link library's threads post
// records while the caller's thread reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "devlink/core/job_api.h"
#include "devlink/tests/record_buffers.h"
#include "devlink/tests/recording_sink.h"

namespace devlink {
namespace {

using testing::PostedMessage;
using testing::ReadBuffers;
using testing::RecordingSink;

constexpr int kPosters = 6;
constexpr int kRecordsEach = 2000;

TEST(JobApiThreaded, RecordsFromManyThreadsAreNeitherLostNorDuplicatedAndKeepEachThreadsOrder) {
    JobApi api;
    RecordingSink sink;
    api.TestThread(sink.Sink());

    // The count is the six posters plus the reader, so nobody posts until all the threads exist
    // and the reader is ready. Posting and reading then overlap from the first record.
    std::latch start(kPosters + 1);
    std::vector<std::thread> posters;
    for (int poster = 0; poster < kPosters; ++poster) {
        posters.emplace_back([&, poster] {
            start.arrive_and_wait();
            for (int seq = 0; seq < kRecordsEach; ++seq) {
                // The poster and its sequence number travel twice, in the record and in the
                // message's lParam and wParam, so the two streams can be compared at the end.
                ResultRecord record{};
                record.PassA = poster;
                record.ErrorCodeA = seq;
                api.PostResult(record, static_cast<std::uintptr_t>(seq), poster);
            }
        });
    }

    // The reader empties the queue while the posters fill it.
    std::vector<PostedMessage> read;
    start.arrive_and_wait();
    // The loop ends at 6 * 2000 = 12000 delivered records, so a lost record shows as a test that
    // does not finish.
    while (read.size() < static_cast<std::size_t>(kPosters * kRecordsEach)) {
        ReadBuffers got;
        if (api.ReadStructure(got.Targets()) == kRecordDelivered) {
            read.push_back({RESULT_MESSAGE, static_cast<std::uintptr_t>(got.ErrorCodeA()), got.PassA()});
        } else {
            std::this_thread::yield();
        }
    }
    for (std::thread& poster : posters) poster.join();

    ReadBuffers after;
    // The loop above stops at the expected count, so a duplicated record would leave a surplus one
    // here.
    EXPECT_EQ(api.ReadStructure(after.Targets()), kNoRecord);

    std::vector<int> next(kPosters, 0);
    for (const PostedMessage& record : read) {
        // The poster number is used as an index into `next`, so its range is asserted first.
        ASSERT_GE(record.lParam, 0);
        ASSERT_LT(record.lParam, kPosters);
        // Each thread's records arrive once each, in the order it posted them.
        ASSERT_EQ(static_cast<int>(record.wParam), next[record.lParam]) << "poster " << record.lParam;
        ++next[record.lParam];
    }
    EXPECT_EQ(next, std::vector<int>(kPosters, kRecordsEach));
    // One message per record, in the order the records were queued.
    EXPECT_EQ(sink.Messages(), read);
}

TEST(JobApiThreaded, OfJobsBegunAtOnceExactlyOneRunsAndEveryOtherIsRefused) {
    constexpr int kCallers = 8;
    constexpr int kRounds = 200;
    JobApi api;
    RecordingSink sink;
    api.TestThread(sink.Sink());

    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> started{0};
        std::latch start(kCallers);
        std::vector<std::thread> callers;
        for (int caller = 0; caller < kCallers; ++caller) {
            callers.emplace_back([&, caller] {
                start.arrive_and_wait();
                // Each caller asks for a different job number, so a refusal cannot depend on two
                // callers naming the same job.
                if (api.BeginJob(DVLC_LAYER1 + caller)) started.fetch_add(1);
            });
        }
        // EndJob has to wait for every caller: ending the job earlier would let a late caller
        // start a second one in the same round.
        for (std::thread& caller : callers) caller.join();
        ASSERT_EQ(started.load(), 1) << "round " << round;
        api.EndJob();
    }
    // Seven of eight callers are refused in each of 200 rounds, and nothing reads the queue, so
    // 1400 records remain. The winner's BeginJob posts no message.
    EXPECT_EQ(api.Results().Count(), static_cast<std::size_t>(kRounds * (kCallers - 1)));
    for (const PostedMessage& message : sink.Messages()) EXPECT_EQ(message.wParam, kWParamRefused);
}

}  // namespace
}  // namespace devlink
