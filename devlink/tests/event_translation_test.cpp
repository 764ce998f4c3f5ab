// The event translation: (event, running job) -> result records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlink/core/location_code.h"
#include "devlink/tests/library_fixture.h"

namespace devlink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::LibraryTest;
using testing::PostedMessage;
using testing::ReadBuffers;

// Feeds hand-made events to the translator and checks what comes out: the messages posted to the
// window, the records read back and the job left running. A test begins a job, sends an event,
// compares Messages and then takes the records with Read, oldest first. The running job decides
// how a reply is understood, and for some jobs the last test block counts too, so tests write its
// bytes into the state by hand. The helpers build reply bodies byte by byte, with unset bytes left
// at 0.
constexpr std::int32_t Translation(std::int32_t job, std::uint32_t site) {
    // The low byte is 2, the job sits in the next byte and the site in the upper half: job 3 at
    // site 2 gives 0x20302.
    return static_cast<std::int32_t>(2u | static_cast<std::uint32_t>(job) << 8 | site << 16);
}
// A passed record carries a code as well, so a nonzero error code alone does not mean failure; the
// pass value decides.
constexpr std::uint32_t kSitePassed = 2;
constexpr std::uint32_t kSiteUnexpected = 3;

// A reply body: sequence 1, `code`, then bytes placed at their offsets.
Bytes Body(std::uint8_t code, std::initializer_list<std::pair<std::size_t, std::vector<std::uint8_t>>> at = {}) {
    // The zeros serve as defaults: a flag that is not placed reads as unset and a counted text as
    // empty. Placed bytes must fit into the 200, as the copy below does not check, and a later
    // placement overwrites an earlier one where they overlap.
    Bytes body(200, 0);
    body[0] = 1;
    body[1] = code;
    for (const auto& [offset, bytes] : at) std::copy(bytes.begin(), bytes.end(), body.begin() + offset);
    return body;
}

// Bare characters without a length. The zeros that follow in the body end the text, so "1" for a
// voltage becomes "1V".
Bytes Chars(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A length byte followed by the text. The length has to fit one byte, so texts may have at most
// 255 characters.
Bytes Counted(const std::string& text) {
    // Braces make one element that holds the length; parentheses would make that many zero bytes.
    Bytes bytes{static_cast<std::uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// One row of the table below: the job that runs, the reply it gets and the record expected from
// it. Only the texts listed are compared, so a row may leave out the rest.
struct ReplyCase {
    const char* name;
    std::int32_t job;
    Bytes body;
    std::int32_t passA;
    std::int32_t errorCodeA;
    std::vector<std::string> texts;  // StringA onwards
    bool ends = true;
};

// gtest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class TestReplies : public LibraryTest, public ::testing::WithParamInterface<ReplyCase> {};

// Checks one row from start to end: one message, whose wParam repeats the record's error code and
// whose lParam is the job, then the record itself, then the job's state.
TEST_P(TestReplies, BecomeTheRunningJobsRecord) {
    const ReplyCase& c = GetParam();
    if (c.job == DVLC_BREAK) {
        ASSERT_TRUE(api.BeginJob(DVLC_LAYER2));  // Break takes over a running job
    }
    ASSERT_TRUE(api.BeginJob(c.job));
    Event(COMM_TEST_REPLY, c.body);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], (PostedMessage{RESULT_MESSAGE, static_cast<std::uintptr_t>(c.errorCodeA), c.job}));
    const ReadBuffers record = Read();
    EXPECT_EQ(record.PassA(), c.passA);
    EXPECT_EQ(record.ErrorCodeA(), c.errorCodeA);
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(record.Text(i), c.texts[i]) << "String" << char('A' + i);
    EXPECT_EQ(api.CurrentJob(), c.ends ? DVLC_NONE : c.job);
}

// The same reply code means different things to different jobs: 0x82 is unexpected for job 3 but
// describes the line for jobs 17 and 21. There the last two bytes are a voltage with the low byte
// first, so 0x30, 0x01 is 0x0130, shown as "304V". In the layer 1 rows the decimal comma becomes a
// point, "40,12" to "40.12V". For job 11 the two bytes 5 and 0xA7 form the text, and the second is
// also the error code. The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, TestReplies,
    ::testing::Values(
        ReplyCase{"ConfigurationAcknowledged", 3, Body(0x81), 1, Translation(3, kSitePassed), {}},
        ReplyCase{"UnexpectedCode", 3, Body(0x82), 0, Translation(3, kSiteUnexpected), {}},
        ReplyCase{"TesterStatus1", 5, Body(1, {{2, {1}}}), 2, 0x102, {}},
        ReplyCase{"TesterStatus3", 6, Body(1, {{2, {3}}}), 0, Translation(6, 1), {}},
        ReplyCase{"TesterStatus9", 6, Body(1, {{2, {9}}}), 0, 0, {}},
        ReplyCase{"BreakAnsweredByStatus", 4, Body(1, {{2, {1}}}), 1, Translation(4, kSitePassed), {}},
        ReplyCase{"BreakAnsweredByFinalReport", 4, Body(8), 1, Translation(4, kSitePassed), {}},
        ReplyCase{"BreakAnsweredByInterimReport", 4, Body(8, {{2, {1}}}), 0, 0, {}},
        ReplyCase{"Layer1", 5, Body(2, {{3, {5}}, {4, Chars("40,12")}, {10, Chars("-1,50")}}), 1,
                  Translation(5, kSitePassed), {"40.12V", "Restricted", "-1.50V"}},
        ReplyCase{"Layer1Restrictions", 5, Body(2, {{3, {3}}, {4, Chars("1")}}), 1, Translation(5, kSitePassed),
                  {"1V", "Non-Restricted", "V"}},
        ReplyCase{"Layer1Overrun", 5, Body(2, {{3, {200}}}), 1, Translation(5, kSitePassed), {"V", "Overrun"}},
        ReplyCase{"Layer2BothModes", 6, Body(3, {{2, {1, 1}}}), 1, Translation(6, kSitePassed),
                  {"TE  P-MP P-P  DSS1"}},
        ReplyCase{"Layer2NoMode", 6, Body(3), 1, Translation(6, kSitePassed), {"TE   DSS1"}},
        ReplyCase{"SpeechCallAnswered", 8, Body(5), 1, Translation(8, kSitePassed), {}},
        ReplyCase{"ServiceFailed", 9, Body(6, {{2, {1, 34}}}), 2, 34, {}},
        ReplyCase{"ServicePassed", 9, Body(6), 1, Translation(9, kSitePassed), {}},
        ReplyCase{"BertError", 11, Body(8, {{3, {5, 0xA7}}}), 2, 0xA7, {"BERT error[0x05:0xA7]"}},
        ReplyCase{"LineDetected", 17, Body(0x82, {{2, {2, 8, 0, 1, 2, 3, 0x30, 0x01}}}), 1,
                  Translation(17, kSitePassed), {"6", "8", "1", "2", "3", "304V"}},
        ReplyCase{"LineSetUpUnlisted", 21, Body(0x82, {{2, {9, 13}}}), 1, Translation(21, kSitePassed),
                  {"9", "13", "0", "0", "0", "0V"}},
        ReplyCase{"LineDetectCode", 17, Body(0x82, {{2, {128, 1}}}), 1, Translation(17, kSitePassed), {"6", "0"}},
        ReplyCase{"ForwardingNone", 22, Body(15), 1, Translation(22, kSitePassed), {"15"}},
        ReplyCase{"ForwardingActive", 28, Body(15, {{2, {1, 9}}}), 5, 0, {"15"}},
        ReplyCase{"ForwardingFailed", 29, Body(15, {{2, {2, 9}}}), 2, 9, {"15"}},
        ReplyCase{"ForwardingOther", 22, Body(15, {{2, {3, 9}}}), 0, 0, {"15"}},
        ReplyCase{"ForwardingUnexpected", 22, Body(2), 0, Translation(22, kSiteUnexpected), {}}),
    [](const auto& replyCase) { return std::string(replyCase.param.name); });

TEST_F(LibraryTest, RepliesToJobsWithoutATranslationPostNothing) {
    for (const std::int32_t job : {0, 1, 12, 13, 15, 20}) {
        // Clears the job of the round before, so that the next BeginJob can succeed. Round 0
        // begins none and covers a reply with no job running.
        api.EndJob();
        if (job != 0) {
            ASSERT_TRUE(api.BeginJob(job));
        }
        Event(COMM_TEST_REPLY, Body(2));
        EXPECT_TRUE(Messages().empty()) << job;
    }
}

TEST_F(LibraryTest, SupplementaryResultsFillUpToFourPairs) {
    ASSERT_TRUE(api.BeginJob(DVLC_SUPPL_SERVICE));
    // Tells the translator which supplementary test the reply belongs to, as no request has filled
    // the block here.
    api.State().lastTestBlock[56] = 3;
    // Mark and code alternate from byte 3. '+' passes and drops its 5, '?' fails with its 17, '-'
    // fails with 257 whatever its byte says, and the unknown 'x' gives 0, 0.
    Event(COMM_TEST_REPLY, Body(7, {{3, {'+', 5, '?', 17, '-', 9, 'x', 4}}}));
    const ReadBuffers r = Read();
    EXPECT_EQ(r.numbers, (std::array<std::int32_t, 8>{1, 0, 2, 17, 2, 257, 0, 0}));
    EXPECT_EQ(Messages()[0].wParam, 0u);  // the first pair's code
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

// The tester code decides where the reply's text lies and which string takes it: code 23 reads it
// at byte 11 into StringA, code 21 at byte 34 into StringB.
TEST_F(LibraryTest, SupplementaryTextsComeWithTheirTesterCodes) {
    ASSERT_TRUE(api.BeginJob(DVLC_SUPPL_SERVICE));
    api.State().lastTestBlock[56] = 23;
    Event(COMM_TEST_REPLY, Body(7, {{3, {'*', 44}}, {11, Counted("0301234567")}}));
    ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 2);
    EXPECT_EQ(r.ErrorCodeA(), 44);
    EXPECT_EQ(r.Text(0), "0301234567");
    EXPECT_EQ(r.numbers[2], 0);  // one result only

    // The first reply ended its job, so the second needs a new one.
    ASSERT_TRUE(api.BeginJob(DVLC_SUPPL_SERVICE));
    api.State().lastTestBlock[56] = 21;
    Event(COMM_TEST_REPLY, Body(7, {{3, {'t', 0}}, {34, Counted("user to user text longer")}}));
    r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.Text(1), "user to user text lo");  // at most 20 characters
}

// A bit error test set to 15 minutes.
class BertReports : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_TRUE(api.BeginJob(DVLC_BERT));
        // Byte 61 of the last test block holds the set time in minutes, against which the reports
        // are measured.
        api.State().lastTestBlock[61] = 15;
    }
    static Bytes Report(bool interim, int h, int m, int s) {
        // Bytes 3 and 4 stay 0 because a cause there would make the report a failure; seconds,
        // minutes and hours follow in that order. Numbers have their low byte first: 0x40, 0xE2,
        // 0x01 is 0x1E240, or 123456. The rate is an exponent and hundredths, 7 and 0x3039 =
        // 12345, hence 123.45 E-7. Percentages are hundredths with the fraction cut off: 0x2710 =
        // 10000 gives 100%, while 0x63 = 99 gives 0%.
        return Body(8, {{2, {static_cast<std::uint8_t>(interim), 0, 0, static_cast<std::uint8_t>(s),
                             static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(h)}},
                        {16, {0x40, 0xE2, 0x01, 0}},   // 123456 errors
                        {20, {7, 0x39, 0x30}},         // 123.45 E-7
                        {54, {0x10, 0x27}},            // 100%
                        {56, {0x88, 0x13}},            // 50%
                        {58, {0xC4, 0x09}},            // 25%
                        {62, {0x63, 0}}});             // 0%
    }
};

// The time is 15:00 less 5:30. The percentages do not keep the order of the body: StringD comes
// from byte 58, StringE from 54, StringF from 56 and StringG from 62.
TEST_F(BertReports, AnInterimReportShowsTheTimeStillToRunAndKeepsTheJob) {
    Event(COMM_TEST_REPLY, Report(true, 0, 5, 30));
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.Text(0), "123456");
    EXPECT_EQ(r.Text(1), "00:09:30");
    EXPECT_EQ(r.Text(2), "123.45 E-7");
    EXPECT_EQ(r.Text(3), "25%");
    EXPECT_EQ(r.Text(4), "100%");
    EXPECT_EQ(r.Text(5), "50%");
    EXPECT_EQ(r.Text(6), "0%");
    EXPECT_EQ(api.CurrentJob(), DVLC_BERT);
    EXPECT_EQ(Messages()[0].wParam, static_cast<std::uintptr_t>(r.ErrorCodeA()));
}

// A final report shows the elapsed time, and one second short of the set time is enough to fail
// it.
TEST_F(BertReports, TheFinalReportPassesOnlyAtTheSetTime) {
    Event(COMM_TEST_REPLY, Report(false, 0, 15, 0));
    ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.Text(1), "00:15:00");
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);

    ASSERT_TRUE(api.BeginJob(DVLC_BERT));
    api.State().lastTestBlock[61] = 15;
    Event(COMM_TEST_REPLY, Report(false, 0, 14, 59));
    r = Read();
    EXPECT_EQ(r.PassA(), 2);
    EXPECT_EQ(r.ErrorCodeA(), 0x104);
}

// Byte 61 of the last test block is not set here, so there is nothing to subtract from and the
// elapsed 1 h 2 min 3 s is shown as it is.
TEST_F(LibraryTest, ABertWithoutASetTimeShowsTheElapsedTime) {
    ASSERT_TRUE(api.BeginJob(DVLC_BERT));
    Event(COMM_TEST_REPLY, Body(8, {{2, {1, 0, 0, 3, 2, 1}}}));
    EXPECT_EQ(Read().Text(1), "01:02:03");
}

TEST_F(LibraryTest, CallForwardingEntriesArePostedUntilTheLastReplyEndsTheJob) {
    ASSERT_TRUE(api.BeginJob(DVLC_CFI));
    // The first number has 19 digits, but its field has room for 15, bytes 5 to 19, before the
    // second number's length at byte 20. Placing "089" there overwrites the surplus digits, so the
    // translator must cut at 15 and not follow the length byte.
    Event(COMM_TEST_REPLY, Body(14, {{2, {2, 1}}, {4, Counted("0301234567890123456")}, {20, Counted("089")}}));
    Event(COMM_TEST_REPLY, Body(14, {{2, {0, 7}}, {4, Counted("12")}, {20, Counted("34")}}));
    EXPECT_EQ(api.CurrentJob(), DVLC_CFI);
    Event(COMM_TEST_REPLY, Body(15));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    ASSERT_EQ(Messages().size(), 3u);
    for (const auto& m : Messages()) EXPECT_EQ(m.lParam, DVLC_CFI);
    ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.Text(0), "14");
    EXPECT_EQ(r.Text(1), "2");
    EXPECT_EQ(r.Text(2), "1");
    EXPECT_EQ(r.Text(3), "030123456789012");  // at most 15 characters
    EXPECT_EQ(r.Text(4), "089");
    EXPECT_EQ(Read().Text(3), "12");
    EXPECT_EQ(Read().Text(0), "15");
}

// Each of the three numbers has a flag byte ahead of its length, at bytes 2, 31 and 60. A number
// whose flag is 0 keeps its earlier value, so "222" appears again in the second record.
TEST_F(LibraryTest, CallNumbersArePostedAsJob19AndKeptForTheNextReply) {
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER2));
    Event(COMM_TEST_REPLY, Body(0x84, {{2, {1}}, {3, Counted("111")}, {31, {1}}, {32, Counted("222")}}));
    Event(COMM_TEST_REPLY, Body(0x84, {{2, {1}}, {3, Counted("333")}, {60, {1}}, {61, Counted("444")}}));
    EXPECT_EQ(api.CurrentJob(), DVLC_LAYER2);  // the test goes on
    EXPECT_EQ(Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 0, DVLC_CONNECTED_INFO},
                                                      {RESULT_MESSAGE, 0, DVLC_CONNECTED_INFO}}));
    ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.Text(0), "111");
    EXPECT_EQ(r.Text(1), "222");
    EXPECT_EQ(r.Text(2), "");
    r = Read();
    EXPECT_EQ(r.Text(0), "333");
    EXPECT_EQ(r.Text(1), "222");  // kept from the last reply
    EXPECT_EQ(r.Text(2), "444");
}

// These replies are posted beside the running job, which goes on. Three events bring two messages:
// the incoming call, then one record with pass value 0 under job -1.
TEST_F(LibraryTest, UnsolicitedRepliesOfEveryKind) {
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER1));
    // Bytes 2 and 3 become StringA and StringF. The 28-digit number runs into byte 32, where the
    // next field overwrites its end; the limit of 25 stops at byte 29, well ahead of it.
    Event(COMM_UNSOLICITED, Body(0x83, {{2, {7, 2}},
                                        {4, Counted("0301234567890123456789012345")},
                                        {32, Counted("089")},
                                        {60, Counted("subaddress one is long")},
                                        {83, Counted("two")}}));
    Event(COMM_UNSOLICITED, Body(0x85));
    Event(COMM_UNSOLICITED, Body(0x99));
    EXPECT_EQ(Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 0, DVLC_INCOMMING_CALL},
                                                      {RESULT_MESSAGE, 0, static_cast<std::intptr_t>(-1)}}));
    const ReadBuffers call = Read();
    EXPECT_EQ(call.PassA(), 1);
    EXPECT_EQ(call.Text(0), "7");
    EXPECT_EQ(call.Text(1), "0301234567890123456789012");  // at most 25
    EXPECT_EQ(call.Text(2), "089");
    EXPECT_EQ(call.Text(3), "subaddress one is lo");       // at most 20
    EXPECT_EQ(call.Text(4), "two");
    EXPECT_EQ(call.Text(5), "2");
    EXPECT_EQ(Read().PassA(), 0);
    EXPECT_EQ(api.CurrentJob(), DVLC_LAYER1);
}

// Builds a list reply: three header bytes, the last of them the count, then nine bytes for each
// entry. Entry 1 gets state 7, which has no name, and the others state 1, shown as USED. The last
// five bytes are year, month, day, hour and minute, so 26, 12, 17, 14, 5 reads "17.12.26 14h 05m".
Bytes ListReply(std::size_t count) {
    Bytes body{1, 1, static_cast<std::uint8_t>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes entry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i == 1 ? 7 : 1), 3, 0, 26, 12, 17,
                          14, 5};
        body.insert(body.end(), entry.begin(), entry.end());
    }
    return body;
}

// Of 25 entries the first 20 are kept, the last with index byte 19, and the record's ten strings
// show the first 10. The numbers shown start at 1, so index 0 becomes "01".
TEST_F(LibraryTest, AStoredTestListKeepsTwentyEntriesAndShowsTen) {
    ASSERT_TRUE(api.BeginJob(DVLC_UPLOAD_TEST_RESULT_LIST));
    Event(COMM_STORED_TESTS, ListReply(25));
    EXPECT_EQ(Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 0, DVLC_UPLOAD_TEST_RESULT_LIST}}));
    EXPECT_EQ(api.State().storedTests.count, 20);
    EXPECT_EQ(api.State().storedTests.entries[19][0], 19);
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.Text(0), "01 - USED    - Last Save [03] 17.12.26 14h 05m");
    EXPECT_EQ(r.Text(1), "02 -<UNKNOWN[7]>- Last Save [03] 17.12.26 14h 05m");
    EXPECT_EQ(r.Text(9), "10 - USED    - Last Save [03] 17.12.26 14h 05m");
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

// One list brings two records, both under the running job: first a failure with site 8, then the
// list itself as passed. The second one ends the job.
TEST_F(LibraryTest, AListWhileAnotherJobRunsIsReportedAsUnaskedAndStillEndsIt) {
    ASSERT_TRUE(api.BeginJob(DVLC_UPLOADTR_TEST_RESULT));
    Event(COMM_STORED_TESTS, ListReply(2));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].lParam, DVLC_UPLOADTR_TEST_RESULT);
    EXPECT_EQ(messages[1], (PostedMessage{RESULT_MESSAGE, 0, DVLC_UPLOADTR_TEST_RESULT}));
    const ReadBuffers failure = Read();
    EXPECT_EQ(failure.PassA(), 0);
    EXPECT_EQ(failure.ErrorCodeA(), Translation(13, 8));
    EXPECT_EQ(messages[0].wParam, static_cast<std::uintptr_t>(failure.ErrorCodeA()));
    EXPECT_EQ(Read().PassA(), 1);
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

// The second byte is 2 here, where a list has 1. Such a reply posts nothing and leaves the job
// running.
TEST_F(LibraryTest, AnotherStoredTestReplyChangesNothingMore) {
    ASSERT_TRUE(api.BeginJob(DVLC_CLEAR_TEST_RESULT));
    Event(COMM_STORED_TESTS, Body(2));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(api.CurrentJob(), DVLC_CLEAR_TEST_RESULT);
}

TEST_F(LibraryTest, AMeasurementFileEndsTheUploadPassedOnlyWhenItWasSaved) {
    // Builds a file event as the translator receives it. The event starts zeroed and the copy
    // stops one byte short of the array, so the path is terminated even if it is cut.
    const auto fileEnded = [&](const char* path, bool saved) {
        CommEvent event{};
        event.type = COMM_FILE_ENDED;
        std::strncpy(event.path, path, COMM_PATH_SIZE - 1);
        event.saved = saved ? 1 : 0;
        library.translator.OnEvent(&event);
    };
    ASSERT_TRUE(api.BeginJob(DVLC_UPLOADTR_TEST_RESULT));
    fileEnded("/r/01.VTM", true);
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(std::string(r.path.data()), "/r/01.VTM");

    ASSERT_TRUE(api.BeginJob(DVLC_UPLOADTR_TEST_RESULT));
    // On failure the path field carries the error text, and the record passes it on unchanged.
    fileEnded("<!> can't save vtm file '/r/01.VTM'", false);
    r = Read();
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_EQ(r.ErrorCodeA(), Translation(13, 9));
    EXPECT_EQ(std::string(r.path.data()), "<!> can't save vtm file '/r/01.VTM'");

    // Unasked: posted for job 13 all the same, the running job goes on.
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER1));
    fileEnded("/x.VTM", true);
    EXPECT_EQ(api.CurrentJob(), DVLC_LAYER1);
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 0, DVLC_UPLOADTR_TEST_RESULT}));
}

// An identity text posts nothing by itself but is kept and returned as StringB of the connection
// records that follow. An error text goes to StringA.
TEST_F(LibraryTest, ConnectionEventsEndWhateverJobRuns) {
    Connection(COMM_IDENTITY_TEXT, "T:3, SN:1");
    EXPECT_TRUE(Messages().empty());

    ASSERT_TRUE(api.BeginJob(DVLC_LAYER1));
    Connection(COMM_REMOTE_ENDED);
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_EQ(r.Text(1), "T:3, SN:1");
    // No connection in the job API: wParam 1.
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 1, DVLC_OPEN_COMM_PORT}));

    // The error text brings wParam 0 although the record failed, so a receiver has to read the
    // pass value to learn the outcome.
    ASSERT_TRUE(api.BeginJob(DVLC_OPEN_COMM_PORT));
    Connection(COMM_ERROR_TEXT, "supported [4] detected [3]");
    r = Read();
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_EQ(r.Text(0), "supported [4] detected [3]");
    EXPECT_EQ(r.Text(1), "T:3, SN:1");
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 0, DVLC_OPEN_COMM_PORT}));

    ASSERT_TRUE(api.BeginJob(DVLC_OPEN_COMM_PORT));
    Connection(COMM_REMOTE_ESTABLISHED);
    r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.ErrorCodeA(), Translation(2, 6));  // the connection was closed meanwhile
    EXPECT_EQ(Messages().back().wParam, 1u);
}

// The same event is sent three times: with no job running it is dropped, during a conversion it is
// queued, and without a record it is ignored. The count therefore ends at 1, and the window hears
// of none of them.
TEST_F(LibraryTest, ConversionRecordsAreQueuedOnlyDuringAConversion) {
    ResultRecord converted{};
    converted.PassA = 1;
    CommEvent event{};
    event.type = COMM_CONVERSION_RECORD;
    event.record = &converted;
    library.translator.OnEvent(&event);
    EXPECT_EQ(api.Conversions().Count(), 0u);
    ASSERT_TRUE(api.BeginJob(DVLC_COMVERV_VTM2LNT));
    library.translator.OnEvent(&event);
    event.record = nullptr;
    library.translator.OnEvent(&event);
    EXPECT_EQ(api.Conversions().Count(), 1u);
    EXPECT_TRUE(Messages().empty());
}

// The body would be a valid layer 1 answer, so it is the event type alone that keeps the running
// job from ending.
TEST_F(LibraryTest, UnknownEventTypesAndANullEventDoNothing) {
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER1));
    for (std::int32_t type = 6; type <= 11; ++type) Event(type, Body(2));
    library.translator.OnEvent(nullptr);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(api.CurrentJob(), DVLC_LAYER1);
}

}  // namespace
}  // namespace devlink
