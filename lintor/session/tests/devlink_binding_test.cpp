/*
 * Exercises the library binding, the record copy and the basic message handling against a fake
 * device library. FakeControl logs the calls that reach the fake and queues records through post;
 * the tests then fetch those records through Test_Dll or HandleResultMessage and compare the
 * outcome. Most bindings get Throw as their failure handler, so a fatal report becomes an
 * exception that a test can catch, while the death test leaves the handler out to see the process
 * exit.
 */
#include "lintor/session/devlink_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "lintor/session/message_handler.h"
#include "lintor/session/record_copy.h"
#include "testing/fake_devlink/fake_control.h"

namespace lintor {
namespace {

using testing::FakeControl;
using testing::Posts;
using testing::Record;

// A type of its own, so the catch blocks take only the binding's report and other exceptions still
// fail the test.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void Throw(const std::string& message) { throw FatalError(message); }

TEST(DevLinkBinding, AMissingLibraryIsReported) {
    // Built outside the try block: constructing the binding must not touch the library, and the
    // failure is expected only from the first call.
    DevLinkBinding dll("/nonexistent/program/libdevlink.so", Throw);
    try {
        dll.RequestDLLVersion();
        FAIL() << "bound a missing library";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/program/libdevlink.so cannot be loaded"), std::string::npos)
            << e.what();
    }
}

TEST(DevLinkBinding, AMissingFunctionIsReportedWhenFirstCalled) {
    FakeControl fake(FAKE_DEVLINK_PARTIAL);
    DevLinkBinding dll(FAKE_DEVLINK_PARTIAL, Throw);
    // The partial library loads and serves the functions it has; one that is absent matters only
    // once it is called.
    dll.Layer1();  // present
    try {
        dll.Layer2();
        FAIL() << "bound a missing function";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("has no function Layer2"), std::string::npos) << e.what();
    }
    // The failed Layer2 call left no trace in the log.
    EXPECT_EQ(fake.Calls(), "Layer1;");
}

TEST(DevLinkBindingDeathTest, AMissingFunctionEndsTheProgram) {
    // The "threadsafe" style runs the test binary afresh for the child instead of only forking,
    // which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DevLinkBinding dll(FAKE_DEVLINK_PARTIAL);
            dll.Layer2();
        },
        ::testing::ExitedWithCode(kExitDevLinkMissing), "has no function Layer2");
}

TEST(DevLinkBinding, PassesArgumentsAsTheLibraryExpectsThem) {
    FakeControl fake(FAKE_DEVLINK);
    DevLinkBinding dll(FAKE_DEVLINK, Throw);
    dll.RequestOpenCommport(3);
    dll.SetupLine(2);
    dll.SetConfiguration("S", 1, "0891", "0892", "1234");
    // The letter is the two bytes C3 BC in UTF-8 and the single byte FC in Windows-1252, which is
    // what the log must show.
    dll.Supplimentary(6, 0, "M\xC3\xBCller", "");  // UTF-8 in, Windows-1252 out
    dll.BERT(1, 0, "00:15", 2, "0000000100000000", "0897");
    // Called without arguments here, yet the library sees (1,0): the binding supplies both values.
    dll.DoConvertVtm2Lnt();
    EXPECT_EQ(fake.Calls(),
              "RequestOpenCommport(3);SetupLine(2);SetConfiguration(\"S\",1,\"0891\",\"0892\",\"1234\");"
              "Supplimentary(6,0,\"M\xFCller\",\"\");BERT(1,0,\"00:15\",2,\"0000000100000000\",\"0897\");"
              "DoConvertVtm2Lnt(1,0);");
}

// Members are built in the order of declaration, and dll keeps a reference to binding, so binding
// has to stand before it.
class TestDllFixture : public ::testing::Test {
protected:
    FakeControl fake{FAKE_DEVLINK};
    DevLinkBinding binding{FAKE_DEVLINK, Throw};
    Test_Dll dll{binding};
    Posts posts;
};

TEST_F(TestDllFixture, EndTestThreadOnlyAfterTestThread) {
    // Nothing was started, so no call may reach the library.
    dll.StopTestThread();
    EXPECT_EQ(fake.Calls(), "");
    dll.StartTestThread(&posts.sink);
    EXPECT_TRUE(dll.TestThreadStarted);
    dll.StopTestThread();
    // The first stop cleared TestThreadStarted, so this second one is silent and the log ends with
    // a single EndTestThread.
    dll.StopTestThread();
    EXPECT_FALSE(dll.TestThreadStarted);
    EXPECT_EQ(fake.Calls(), "TestThread;EndTestThread;");
}

TEST_F(TestDllFixture, ReadResultRecordCopiesAndCutsTheTexts) {
    dll.StartTestThread(&posts.sink);
    // Texts that fill their fields to the last byte leave no room for a NUL, the case for which
    // the copy's buffers are one byte longer.
    const std::string full64(RESULT_TEXT_SIZE, 'x');
    const std::string full260(RESULT_PATH_SIZE, 'p');
    ResultRecord r = Record(PASS_OK, 0, {"40.2", "", full64, "\xFC"}, full260);
    fake.post(DVLC_LAYER1, &r);
    ASSERT_TRUE(dll.ReadResultRecord());
    EXPECT_EQ(dll.PassA, PASS_OK);
    // The last of the eight numbers: it would differ if the long argument list of the fetch were
    // out of order.
    EXPECT_EQ(dll.ErrorCodeD, -7);
    EXPECT_EQ(dll.Strings[0], "40.2");
    EXPECT_EQ(dll.Strings[1], "");
    EXPECT_EQ(dll.Strings[2], full64);      // a field without NUL comes back whole
    EXPECT_EQ(dll.Strings[3], "\xC3\xBC");  // Windows-1252 becomes UTF-8
    EXPECT_EQ(dll.StringPath, full260);
    // A path keeps the file system's bytes; only its text is decoded.
    const std::string folder = "/tmp/Pr\xC3\xBC" "fung/x.VTM";
    ResultRecord upload = Record(PASS_OK, 0, {}, folder);
    fake.post(DVLC_UPLOADTR_TEST_RESULT, &upload);
    ASSERT_TRUE(dll.ReadResultRecord());
    EXPECT_EQ(dll.PathBytes, folder);
    // C3 and BC are each decoded as a character of their own, giving C3 83 and C2 BC. The literal
    // is split because a hex escape would otherwise swallow the "f" of "fung".
    EXPECT_EQ(dll.StringPath, "/tmp/Pr\xC3\x83\xC2\xBC" "fung/x.VTM");

    // An empty queue: the numbers stay, the texts are what the buffers held.
    EXPECT_FALSE(dll.ReadResultRecord());
    EXPECT_EQ(dll.PassA, PASS_OK);
    // ReadResultRecord fills its buffers with blanks before the call; with no NUL written, each
    // text comes back at full length.
    EXPECT_EQ(dll.Strings[0], std::string(RESULT_TEXT_SIZE, ' '));
    EXPECT_EQ(dll.StringPath, std::string(RESULT_PATH_SIZE, ' '));
}

TEST(CutAtNul, CutsBeforeTheFirstNul) {
    // The explicit lengths are needed, since a plain C string would already end at the first NUL.
    std::string a("ab\0cd\0", 6), b("abc"), c("\0x", 2);
    EXPECT_EQ(CutAtNul(a), "ab");
    EXPECT_EQ(CutAtNul(b), "abc");
    EXPECT_EQ(CutAtNul(c), "");
}

TEST(ResultErrorText, DropsTheHelpSuffix) {
    CauseTextTable texts;
    texts[16] = "Normal call clearing";
    // A passed result gives no text even though cause 16 has one.
    EXPECT_EQ(ResultErrorText(PASS_OK, 16, texts), "");
    EXPECT_EQ(ResultErrorText(PASS_FAILED, 16, texts), "Error 16 : Normal call clearing");
    EXPECT_EQ(ResultErrorText(PASS_FAILED_WITH_CODE, 999, texts), "Error 999 : ** Unknown Message **");
}

TEST_F(TestDllFixture, HandlerMarksTheJobAndFetchesItsRecord) {
    dll.StartTestThread(&posts.sink);
    LintorState state;
    int pumps = 0;
    auto pump = [&] { ++pumps; };
    struct Case {
        std::intptr_t job;
        std::int16_t lastJob;
        bool lineDetected;
    };
    // Only the answers of requests end a wait on LastJob (each awaited
    // here); 17 ends only the line-detection wait; records that come
    // unasked leave LastJob alone even while their id is awaited.
    const std::vector<Case> cases{
        {DVLC_LAYER1, DVLC_LAYER1, false},         {DVLC_CFI_PROVIDE, DVLC_CFI_PROVIDE, false},
        {DVLC_UPLOADTR_TEST_RESULT, 42, false},    {DVLC_CONNECTED_INFO, 42, false},
        {DVLC_DETECTED_LINE, 42, true},            {DVLC_INCOMMING_CALL, 42, false},
        {DVLC_CONNECTION_INFO, 42, false},         {DVLC_FW_OPEN_COMM_PORT, 42, false},
        {DVLC_FW_START, 42, false},                {0, 42, false},
        {-1, 42, false},                           {kLastJobId + 1, 42, false}};
    for (const Case& c : cases) {
        // Awaits the very id that is about to be posted, and ends with the loop pass. An unchanged
        // LastJob therefore comes from the kind of job, not from the wait being for another one.
        const AwaitedJob awaiting(state, static_cast<int>(c.job));
        // 42 marks LastJob as untouched; a case that expects 42 says the handler must leave it
        // alone.
        state.LastJob = 42;
        state.LineDetected = false;
        ResultRecord r = Record(PASS_OK, 0, {std::to_string(c.job)});
        fake.post(static_cast<std::int32_t>(c.job), &r);
        EXPECT_EQ(HandleResultMessage(c.job, state, dll, pump), MessageStep::Record) << c.job;
        EXPECT_EQ(state.LastJob, c.lastJob) << c.job;
        EXPECT_EQ(state.LineDetected, c.lineDetected) << c.job;
        EXPECT_EQ(dll.Strings[0], std::to_string(c.job));
    }
    // The pump runs only when a message finds no record, and each message here had one.
    EXPECT_EQ(pumps, 0);
    std::lock_guard lock(posts.mutex);
    ASSERT_EQ(posts.seen.size(), cases.size());
    EXPECT_EQ(posts.seen[0], (std::pair<std::uint32_t, std::intptr_t>{RESULT_MESSAGE, DVLC_LAYER1}));
}

TEST_F(TestDllFixture, HandlerWithoutRecordOrUnderAbortAll) {
    dll.StartTestThread(&posts.sink);
    LintorState state;
    int pumps = 0;
    auto pump = [&] { ++pumps; };
    const AwaitedJob awaiting(state, DVLC_SET_CONFIGURATION);
    fake.post(DVLC_SET_CONFIGURATION, nullptr);  // a refused request: no record
    // Without a record the awaited job is still marked as answered, otherwise a refused request
    // would leave its wait running.
    EXPECT_EQ(HandleResultMessage(DVLC_SET_CONFIGURATION, state, dll, pump), MessageStep::NoRecord);
    EXPECT_EQ(state.LastJob, DVLC_SET_CONFIGURATION);
    EXPECT_EQ(pumps, 1);

    state.AbortAll = true;
    ResultRecord r = Record(PASS_OK, 0, {"kept"});
    fake.post(DVLC_LAYER2, &r);
    EXPECT_EQ(HandleResultMessage(DVLC_LAYER2, state, dll, pump), MessageStep::Ignored);
    EXPECT_EQ(state.LastJob, DVLC_SET_CONFIGURATION);
    // The record stayed queued for a later message.
    state.AbortAll = false;
    // Nothing was posted again: the same message now finds the record that the ignored one left in
    // the queue.
    EXPECT_EQ(HandleResultMessage(DVLC_LAYER2, state, dll, pump), MessageStep::Record);
    EXPECT_EQ(dll.Strings[0], "kept");
}

}  // namespace
}  // namespace lintor
