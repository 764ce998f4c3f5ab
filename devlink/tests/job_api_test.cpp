/*
 * Checks the rules of JobApi: a single job slot, separate queues for results and conversions,
 * messages to a sink, and the session state that TestThread and EndTestThread reset. The tests set
 * up state directly through State(), begin jobs or post records, then compare what Read takes off
 * the result queue with what the RecordingSink received. The sink is attached through TestThread,
 * which also empties the queues, so a test that expects messages calls it before posting.
 */
#include "devlink/core/job_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlink/core/location_code.h"
#include "devlink/tests/record_buffers.h"
#include "devlink/tests/recording_sink.h"

namespace devlink {
namespace {

using testing::PostedMessage;
using testing::ReadBuffers;
using testing::RecordingSink;
using testing::SetField;

// Fields not set here stay zero or empty.
ResultRecord RecordWith(std::int32_t passA, std::int32_t errorCodeA, const std::string& stringA = {}) {
    ResultRecord record{};
    record.PassA = passA;
    record.ErrorCodeA = errorCodeA;
    SetField(record.Strings[0], stringA);
    return record;
}

class JobApiTest : public ::testing::Test {
protected:
    // Starts from fresh buffers on each call, so whatever ReadStructure leaves alone still equals
    // ReadBuffers{}. A wrong result code fails the test without stopping it, and the buffers come
    // back either way.
    ReadBuffers Read(std::int32_t expectedResult = kRecordDelivered) {
        ReadBuffers buffers;
        EXPECT_EQ(api.ReadStructure(buffers.Targets()), expectedResult);
        return buffers;
    }

    JobApi api;
    RecordingSink sink;
};

// ---- one job at a time ----

TEST_F(JobApiTest, ASecondJobIsRefusedWithTheCurrentRecord) {
    api.TestThread(sink.Sink());
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER2));
    // The refusing export names its place in the current record before it asks.
    const std::int32_t place = LocationCode(LocationModule::JobExports, DVLC_LAYER1, 1);
    // BeginJob queues a copy of the current record as the refusal, so the place written here first
    // is what the reader of the refusal gets.
    api.State().currentRecord.ErrorCodeA = place;
    SetField(api.State().currentRecord.Strings[1], "kept");

    EXPECT_FALSE(api.BeginJob(DVLC_LAYER1));

    EXPECT_EQ(api.CurrentJob(), DVLC_LAYER2);
    EXPECT_EQ(api.State().currentRecord.ErrorCodeA, place);  // the running job's record is left alone
    // The last value names the refused job, not the one that holds the slot.
    EXPECT_EQ(sink.Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, kWParamRefused, DVLC_LAYER1}}));
    const ReadBuffers refusal = Read();
    EXPECT_EQ(refusal.PassA(), PASS_FAILED);
    EXPECT_EQ(refusal.ErrorCodeA(), place);
    EXPECT_EQ(refusal.Text(1), "kept");
}

TEST_F(JobApiTest, BreakTakesOverARunningJobButIsRefusedWhenIdle) {
    api.TestThread(sink.Sink());

    // Break needs a job to take over: on an idle slot it is refused and the slot stays empty.
    EXPECT_FALSE(api.BeginJob(DVLC_BREAK));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_EQ(sink.Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, kWParamRefused, DVLC_BREAK}}));

    ASSERT_TRUE(api.BeginJob(DVLC_DETECTED_LINE));
    // A cleared record does not have this value, so the check below shows that taking over resets
    // the record.
    api.State().currentRecord.PassA = PASS_OK;
    EXPECT_TRUE(api.BeginJob(DVLC_BREAK));
    EXPECT_EQ(api.CurrentJob(), DVLC_BREAK);
    EXPECT_EQ(api.State().currentRecord.PassA, PASS_FAILED);  // a job begins on a cleared record
    EXPECT_EQ(sink.Messages().size(), 1u);                    // taking over posts nothing

    // Break holds the slot against any other job.
    EXPECT_FALSE(api.BeginJob(DVLC_LAYER1));
    EXPECT_EQ(api.CurrentJob(), DVLC_BREAK);
}

TEST_F(JobApiTest, EndJobFreesTheSlotAndClearsTheJobsTraces) {
    ASSERT_TRUE(api.BeginJob(DVLC_DATA_CALL));
    // The reference is read again after EndJob, so EndJob has to clear this same object in place.
    JobState& state = api.State();
    state.uploadTarget = "/tmp/x.VTM";
    state.dataCallPhase = DataCallPhase::Running;
    state.lastTestBlock[1] = 7;
    state.traceTarget = "/tmp/t.QDV";

    api.EndJob();

    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_TRUE(state.uploadTarget.empty());
    EXPECT_EQ(state.dataCallPhase, DataCallPhase::Idle);
    EXPECT_EQ(state.lastTestBlock, TestBlockBytes{});
    EXPECT_EQ(state.traceTarget, "/tmp/t.QDV");  // a trace outlives the job
    EXPECT_TRUE(api.BeginJob(DVLC_LAYER1));
}

TEST_F(JobApiTest, TheLockIsReentrantForItsHolder) {
    api.TestThread(sink.Sink());
    // The guard lives to the end of the test, so begin, post, end and the final read all run while
    // this thread holds the lock; a lock that is not reentrant could hang here.
    auto held = api.Hold();
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER1));
    api.PostResult(RecordWith(PASS_OK, 0), kWParamNoCode, DVLC_LAYER1);
    api.EndJob();
    EXPECT_EQ(Read().PassA(), PASS_OK);
}

// ---- the result queue and ReadStructure ----

TEST_F(JobApiTest, ReadStructureDeliversOneRecordThenReportsEmptyWritingOnlyAvailable) {
    ResultRecord record = RecordWith(PASS_FAILED_WITH_CODE, RESULT_NOT_TESTED, "first");
    record.PassD = 9;
    record.ErrorCodeD = -4;
    SetField(record.Strings[RESULT_TEXT_COUNT - 1], "last");
    SetField(record.StringPath, "/home/user/results/a.LNT");
    api.PostResult(record, kWParamNoCode, DVLC_SERVICE);

    const ReadBuffers got = Read(kRecordDelivered);
    EXPECT_EQ(got.available, 1);
    // Pass and error code alternate from A on: PassA 2 and ErrorCodeA 0x103 are at 0 and 1, PassD
    // 9 and ErrorCodeD -4 at 6 and 7.
    EXPECT_EQ(got.numbers, (std::array<std::int32_t, kRecordNumbers>{2, 0x103, 0, 0, 0, 0, 9, -4}));
    EXPECT_EQ(got.Text(0), "first");
    EXPECT_EQ(got.Text(1), "");
    EXPECT_EQ(got.Text(9), "last");
    EXPECT_STREQ(got.path.data(), "/home/user/results/a.LNT");

    const ReadBuffers empty = Read(kNoRecord);
    EXPECT_EQ(empty.available, 0);
    // With no record the buffers keep their initial fill, so a caller has to look at the result or
    // at available before using them.
    EXPECT_EQ(empty.numbers, ReadBuffers{}.numbers);
    EXPECT_EQ(empty.texts, ReadBuffers{}.texts);
    EXPECT_EQ(empty.path, ReadBuffers{}.path);
}

TEST_F(JobApiTest, RecordsComeOutInPostingOrder) {
    // ErrorCodeA serves as a serial number: 1, 2 and 3 go in and must come out in that order,
    // after which the queue is empty.
    for (std::int32_t i = 1; i <= 3; ++i) api.PostResult(RecordWith(PASS_OK, i), kWParamNoCode, DVLC_LAYER1);
    for (std::int32_t i = 1; i <= 3; ++i) EXPECT_EQ(Read().ErrorCodeA(), i);
    Read(kNoRecord);
}

TEST_F(JobApiTest, TextsArriveWithTheirNulAndNeverLongerThanTheirField) {
    struct Case {
        std::size_t length;
        bool fitsWithNul;
    };
    // A text field holds 64 characters. At 63 its last byte is still NUL; at 64 the text fills the
    // field and has no terminator. The path goes through the same two cases, at one below
    // RESULT_PATH_SIZE and exactly at it.
    for (const Case c : {Case{63, true}, Case{64, false}}) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        ResultRecord record{};
        SetField(record.Strings[3], text);     // StringD
        // A copy that ran on past an unterminated StringD would pick up this text, and Text(3)
        // would no longer match.
        SetField(record.Strings[4], "next");   // StringE follows it in the record
        SetField(record.StringPath, std::string(c.length + RESULT_PATH_SIZE - RESULT_TEXT_SIZE, 'p'));
        EXPECT_EQ(record.Strings[3][RESULT_TEXT_SIZE - 1] == '\0', c.fitsWithNul);
        api.PostResult(record, kWParamNoCode, DVLC_CONNECTED_INFO);

        const ReadBuffers got = Read();
        EXPECT_EQ(got.Text(3), text);
        // The NUL is written behind the text even when the record had none, then at index 64, so
        // the caller's text buffer needs one byte more than RESULT_TEXT_SIZE.
        EXPECT_EQ(got.texts[3][c.length], '\0');
        EXPECT_EQ(got.Text(4), "next");
        EXPECT_EQ(std::string(got.path.data()), std::string(c.length + RESULT_PATH_SIZE - RESULT_TEXT_SIZE, 'p'));
        // Bytes after the NUL are the caller's.
        if (c.length + 1 < got.texts[3].size()) {
            EXPECT_EQ(got.texts[3][c.length + 1], testing::kUntouched);
        }
    }
}

TEST_F(JobApiTest, ResultMessageIsPostedOnlyAfterItsRecordIsQueued) {
    api.TestThread(sink.Sink());
    std::vector<std::size_t> queuedAtPost;
    // Counts from inside the post: a receiver may read as soon as the message arrives, so the
    // record has to be queued by then. Nothing is read in between, which gives 1 and then 2.
    sink.OnPost([&](const PostedMessage&) { queuedAtPost.push_back(api.Results().Count()); });

    api.PostResult(RecordWith(PASS_OK, 0), kWParamNoCode, DVLC_LAYER1);
    api.PostResult(RecordWith(PASS_OK, 0), 0x20105, DVLC_LAYER2);

    EXPECT_EQ(queuedAtPost, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(sink.Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, kWParamNoCode, DVLC_LAYER1},
                                                           {RESULT_MESSAGE, 0x20105, DVLC_LAYER2}}));
}

TEST_F(JobApiTest, WithoutASinkRecordsAreQueuedAndNothingIsPosted) {
    api.TestThread(sink.Sink());
    // A null sink takes the earlier one away.
    api.TestThread(nullptr);
    api.PostResult(RecordWith(PASS_OK, 1), kWParamNoCode, DVLC_LAYER1);
    // The refusal queues its own record even without a sink, which makes the count 2; the posted
    // record is ahead of it and is read first.
    EXPECT_FALSE(api.BeginJob(DVLC_BREAK));
    EXPECT_EQ(api.Results().Count(), 2u);
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_EQ(Read().ErrorCodeA(), 1);

    // The conversion queue's sink is never set: TestThread's sink does not reach it.
    api.TestThread(sink.Sink());
    api.Conversions().Post(RecordWith(PASS_OK, 2), kWParamNoCode, DVLC_COMVERV_VTM2LNT);
    EXPECT_EQ(api.Conversions().Count(), 1u);
    EXPECT_TRUE(sink.Messages().empty());
}

// ---- TestThread and EndTestThread ----

struct HookCalls {
    std::vector<CDravikComm*> closed;
    int converterResets = 0;
};

// The hooks hold a reference to calls, so it has to live as long as they can be called.
SessionHooks Recording(HookCalls& calls) {
    return {
        .closeConnection = [&calls](CDravikComm* connection) { calls.closed.push_back(connection); },
        .resetConverter = [&calls] { ++calls.converterResets; },
    };
}

// Gives the same non-null address on each call, so tests can compare it. There is no connection
// behind it, so it must not be dereferenced.
CDravikComm* FakeConnection() {
    static int stand_in;
    return reinterpret_cast<CDravikComm*>(&stand_in);
}

// Gives session fields values that differ from their reset values, so a field that a reset leaves
// out shows up.
void FillSession(JobState& state) {
    state.connection = FakeConnection();
    state.configured = true;
    state.currentRecord.PassA = PASS_OK;
    state.uploadTarget = "/tmp/up.VTM";
    state.traceTarget = "/tmp/trace.QDV";
    state.dataCallPhase = DataCallPhase::BreakingOff;
    state.lastTestBlock[0] = 1;
}

TEST_F(JobApiTest, TestThreadEmptiesBothQueuesAndResetsTheSessionButKeepsTheCurrentJob) {
    HookCalls calls;
    api.SetSessionHooks(Recording(calls));
    api.PostResult(RecordWith(PASS_OK, 1), kWParamNoCode, DVLC_LAYER1);  // before TestThread: no sink yet
    api.Conversions().Post(RecordWith(PASS_OK, 2), kWParamNoCode, DVLC_COMVERV_VTM2LNT);
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER2));
    // Has to follow BeginJob, which clears the current record and would undo the PASS_OK set here.
    FillSession(api.State());

    api.TestThread(sink.Sink());

    const JobState& state = api.State();
    EXPECT_EQ(api.CurrentJob(), DVLC_LAYER2);
    EXPECT_EQ(api.Results().Count(), 0u);
    EXPECT_EQ(api.Conversions().Count(), 0u);
    EXPECT_EQ(state.connection, nullptr);
    EXPECT_TRUE(calls.closed.empty());  // forgotten, not closed
    EXPECT_EQ(calls.converterResets, 1);
    EXPECT_FALSE(state.configured);
    EXPECT_EQ(state.currentRecord.PassA, PASS_FAILED);
    EXPECT_TRUE(state.uploadTarget.empty());
    EXPECT_TRUE(state.traceTarget.empty());
    EXPECT_EQ(state.dataCallPhase, DataCallPhase::Idle);
    EXPECT_EQ(state.lastTestBlock, TestBlockBytes{});
    Read(kNoRecord);

    api.PostResult(RecordWith(PASS_OK, 3), kWParamNoCode, DVLC_LAYER2);
    // Exactly one message: the records posted before the sink was attached are dropped, not
    // announced late.
    EXPECT_EQ(sink.Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, kWParamNoCode, DVLC_LAYER2}}));
}

TEST_F(JobApiTest, EndTestThreadClosesTheConnectionEndsTheJobAndKeepsTheSink) {
    HookCalls calls;
    api.SetSessionHooks(Recording(calls));
    api.TestThread(sink.Sink());
    ASSERT_TRUE(api.BeginJob(DVLC_OPEN_COMM_PORT));
    FillSession(api.State());
    api.PostResult(RecordWith(PASS_OK, 1), kWParamNoCode, DVLC_INCOMMING_CALL);
    api.Conversions().Post(RecordWith(PASS_OK, 2), kWParamNoCode, DVLC_COMVERV_VTM2LNT);

    api.EndTestThread();

    const JobState& state = api.State();
    EXPECT_EQ(calls.closed, std::vector<CDravikComm*>{FakeConnection()});
    EXPECT_EQ(state.connection, nullptr);
    EXPECT_EQ(calls.converterResets, 2);  // TestThread and EndTestThread
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_EQ(api.Results().Count(), 0u);
    EXPECT_EQ(api.Conversions().Count(), 0u);
    EXPECT_TRUE(state.traceTarget.empty());
    EXPECT_TRUE(state.uploadTarget.empty());

    // Without a connection there is nothing to close.
    api.EndTestThread();
    EXPECT_EQ(calls.closed.size(), 1u);

    // Posts without another TestThread, so the message can arrive only if the sink is still
    // attached.
    api.PostResult(RecordWith(PASS_OK, 3), kWParamNoCode, DVLC_DLL_VERSION);
    EXPECT_EQ(sink.Messages().back(), (PostedMessage{RESULT_MESSAGE, kWParamNoCode, DVLC_DLL_VERSION}));
}

TEST_F(JobApiTest, SessionPartsNotAttachedAreSkipped) {
    api.State().connection = FakeConnection();
    api.TestThread(sink.Sink());
    // TestThread has just dropped the pointer, so it is set again to give EndTestThread a
    // connection but no hook to close it with.
    api.State().connection = FakeConnection();
    api.EndTestThread();
    EXPECT_EQ(api.State().connection, nullptr);
}

}  // namespace
}  // namespace devlink
