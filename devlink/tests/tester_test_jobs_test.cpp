// The test requests on a fake link: the block each export sends, byte for
// byte; its refusals; and the records the tester's replies become.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devlink/jobs/tester_test_blocks.h"
#include "devlink/tests/library_fixture.h"

namespace devlink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::LibraryTest;
using testing::PostedMessage;
using testing::ReadBuffers;
using testing::Reply;

constexpr std::uint8_t kReply = 0xFC;
// Signal code the library's own commands must carry on the link, as opposed to the replies
// delivered to it.
constexpr std::uint8_t kCommand = 0xFD;

// The three configured numbers differ in length (3, 4 and 2 characters), so a block that carries
// the wrong one differs in its count byte as well as in its digits.
constexpr const char* kB1 = "123";
constexpr const char* kB2 = "4567";
constexpr const char* kSpeech = "89";
constexpr const char* kLong = "012345678901234567890123456789";  // 30 characters
// The first 24 characters of kLong, which is what remains of it in the wider number fields;
// kLong14 is the same for the narrower ones.
constexpr const char* kLong24 = "012345678901234567890123";
constexpr const char* kLong14 = "01234567890123";

// Checks a composed error code without pinning its upper part: the low byte is the module, the
// next byte the job, and the bits above must not be zero. For module 1 and job 5, 0x00070501
// matches and 0x00000501 does not.
constexpr bool IsLocation(std::int32_t code, std::uint32_t module, std::int32_t job) {
    return (code & 0xFF) == static_cast<std::int32_t>(module) && ((code >> 8) & 0xFF) == job && (code >> 16) != 0;
}

Bytes Chars(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A counted field as the tester reads it: the length byte, then the characters.
Bytes Counted(const std::string& text) {
    // An empty text gives a single zero byte, which in a zero-filled block looks the same as a
    // field that was never written.
    Bytes bytes{static_cast<std::uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

using At = std::pair<std::size_t, Bytes>;

// A zero-filled block of `type` with bytes placed at their offsets.
TestBlockBytes Expected(std::uint8_t type, std::initializer_list<At> at) {
    // Byte 0, the place of the sequence number, stays zero. Offsets count from that byte and are
    // not checked against the block's size, so an entry must fit; where entries overlap, the later
    // one wins.
    TestBlockBytes block{};
    block[1] = type;
    for (const auto& [offset, bytes] : at) std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
    return block;
}

// Bytes sent of each block type: the type's parameters and the two head bytes.
std::size_t SentLength(std::uint8_t type) {
    // The value includes the sequence byte and is also what the command's length field holds. Type
    // 2 gives 3: sequence number, type and one parameter byte.
    switch (type) {
    case 2: case 3: return 3;
    case 6: return 87;
    case 7: return 187;
    case 8: return 70;
    case 9: return 28;
    case 14: return 20;
    case 15: return 46;
    default: return 1;
    }
}

// The tail every call block (data call and bit error test) carries.
std::vector<At> CallTail(std::uint8_t pattern, std::uint8_t minutes, std::uint8_t hours) {
    // Only the pattern at 57, the minutes at 61 and the hours at 62 vary; the other bytes are the
    // same for every call. Offset 69 is the last byte of the 70 that are sent.
    return {{57, {pattern}}, {58, {0x00, 0xFF}}, {61, {minutes, hours, 7, 0xDC, 0x05}}, {69, {1}}};
}

TestBlockBytes CallBlock(std::initializer_list<At> at, std::uint8_t pattern, std::uint8_t minutes,
                         std::uint8_t hours) {
    // Lays the common tail over the bytes given by the case, so a case lists just the fields ahead
    // of offset 57.
    TestBlockBytes block = Expected(8, at);
    for (const auto& [offset, bytes] : CallTail(pattern, minutes, hours))
        std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
    return block;
}

// Base of the fixtures that work on a link. Ready brings the library to the state in which tests
// may start and sets the mark from which NewMessages counts, so the cases see only what their own
// calls cause.
class TestJobsTest : public LibraryTest {
protected:
    // Connected, the line detected and configured with the three numbers, as
    // the main program does before its first test; nothing sent or posted since.
    void Ready() {
        Connect();
        library.jobs.DetectLine();  // the configuration repeats its sequence number
        link.Deliver(kReply, Answer(0x82, {0, 1}));
        // Reading takes the record off the queue; left there, it would be the first one a test
        // reads later.
        ASSERT_EQ(Read().PassA(), PASS_OK);
        library.jobs.SetConfiguration("S", 0, kB1, kB2, kSpeech);
        link.Deliver(kReply, Answer(0x81));
        ASSERT_EQ(Read().PassA(), PASS_OK);
        // The link's log and the message mark are reset last, after every step that sends or posts
        // something.
        link.ClearSent();
        seen_ = Messages().size();
    }
    // Returns a copy of the messages after the mark and consumes nothing, so repeated calls give
    // the same list until the mark moves.
    std::vector<PostedMessage> NewMessages() {
        const auto all = Messages();
        return {all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end()};
    }
    // Needs a connection, so it may be called only after Connect or Ready.
    std::uint8_t Sequence() { return api.State().connection->Sequence(); }

    // Number of messages already accounted for; a test that runs several rounds has to move it on
    // itself.
    std::size_t seen_ = 0;
};

// ---- the blocks sent ----

using Export = std::function<void(TestJobs&)>;

// One call of an export with the job it must start and the block it must build. The block is given
// with byte 0 zero, because the sequence number is known only when the test runs.
struct BlockCase {
    const char* name;
    Export call;
    std::int32_t job;
    TestBlockBytes block;
};

// Lets GoogleTest show a failing parameter by its name rather than as a dump of the structure's
// bytes.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class SentBlocks : public TestJobsTest, public ::testing::WithParamInterface<BlockCase> {};

// Checks both copies of a block: the one kept in the state, where byte 0 is still zero, and the
// one on the link, where the sequence number takes its place. No message may be posted yet, since
// the job ends only with a reply.
TEST_P(SentBlocks, GoOutByteForByteAndStayAsTheLastTestBlock) {
    const BlockCase& c = GetParam();
    Ready();
    c.call(library.tests);
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(api.CurrentJob(), c.job);
    EXPECT_EQ(api.State().lastTestBlock, c.block);  // byte 0 still 0

    const std::size_t n = SentLength(c.block[1]);
    // The header is 0, 8, then the length with its low byte first, then the sequence number; the
    // block follows from byte 1 on. For Layer1 the whole command is 0, 8, 3, 0, sequence, 2, 0.
    Bytes expected{0, 8, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), Sequence()};
    expected.insert(expected.end(), c.block.begin() + 1, c.block.begin() + static_cast<std::ptrdiff_t>(n));
    const auto sent = link.Sent();
    // Fatal, because the checks below index the first command.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, kCommand);
    EXPECT_EQ(sent[0].data, expected);
}

// These two requests have no arguments, so everything after the type byte is zero.
INSTANTIATE_TEST_SUITE_P(
    Layers, SentBlocks,
    ::testing::Values(BlockCase{"Layer1", [](TestJobs& jobs) { jobs.Layer1(); }, DVLC_LAYER1, Expected(2, {})},
                      BlockCase{"Layer2", [](TestJobs& jobs) { jobs.Layer2(); }, DVLC_LAYER2, Expected(3, {})}),
    [](const auto& c) { return std::string(c.param.name); });

// Direction 0 sets byte 2 to 1 and calls from the first number to the second; direction 1 sets it
// to 2 and swaps them. For any other value byte 2 is 0 and the numbers stand as for direction 0:
// -2 does not become -1 (0xFF) by adding one. The duration is one minute in all three cases.
INSTANTIATE_TEST_SUITE_P(
    DataCall, SentBlocks,
    ::testing::Values(
        BlockCase{"B1CallsB2", [](TestJobs& jobs) { jobs.DataCall(0); }, DVLC_DATA_CALL,
                  CallBlock({{2, {1, 1}}, {4, {3, '1', '2', '3'}}, {30, {4, '4', '5', '6', '7'}}}, 0, 1, 0)},
        BlockCase{"B2CallsB1", [](TestJobs& jobs) { jobs.DataCall(1); }, DVLC_DATA_CALL,
                  CallBlock({{2, {2, 1}}, {4, {4, '4', '5', '6', '7'}}, {30, {3, '1', '2', '3'}}}, 0, 1, 0)},
        BlockCase{"AnyOtherDirection", [](TestJobs& jobs) { jobs.DataCall(-2); }, DVLC_DATA_CALL,
                  CallBlock({{2, {0, 1}}, {4, Counted(kB1)}, {30, Counted(kB2)}}, 0, 1, 0)}),
    [](const auto& c) { return std::string(c.param.name); });

// Channel 1 uses the first configured number and channel 2 the second; channel 0 is sent as 0xFF
// without an own number, and 7 goes out as it is with the second number. Services outside 0 to 15
// become 0. Pattern argument 0 is sent as 10, 1 as 0 and 2 as 2, while 3 and -1 fall back to 10. A
// null or empty duration gives 0 hours and 0 minutes, and a null or empty number leaves its field
// zero.
INSTANTIATE_TEST_SUITE_P(
    Bert, SentBlocks,
    ::testing::Values(
        BlockCase{"B1QuarterHour", [](TestJobs& jobs) { jobs.BERT(1, 3, "00:15", 0, "1010", "555"); }, DVLC_BERT,
                  CallBlock({{2, {1, 3}}, {4, Counted(kB1)}, {30, Counted("555")}}, 10, 15, 0)},
        BlockCase{"B2OneHour", [](TestJobs& jobs) { jobs.BERT(2, 16, "01:00", 1, nullptr, ""); }, DVLC_BERT,
                  CallBlock({{2, {2, 0}}, {4, Counted(kB2)}}, 0, 0, 1)},
        BlockCase{"NoChannelLongNumber", [](TestJobs& jobs) { jobs.BERT(0, 15, "00:00", 2, "", kLong); }, DVLC_BERT,
                  CallBlock({{2, {0xFF, 15}}, {30, Counted(kLong24)}}, 2, 0, 0)},
        BlockCase{"OtherChannelPatternAndService", [](TestJobs& jobs) { jobs.BERT(7, -1, "", 3, "", nullptr); },
                  DVLC_BERT, CallBlock({{2, {7, 0}}, {4, Counted(kB2)}}, 10, 0, 0)},
        BlockCase{"NoDuration", [](TestJobs& jobs) { jobs.BERT(1, 0, nullptr, -1, "", "1"); }, DVLC_BERT,
                  CallBlock({{2, {1, 0}}, {4, Counted(kB1)}, {30, Counted("1")}}, 10, 0, 0)}),
    [](const auto& c) { return std::string(c.param.name); });

// Services 0 to 15 go into byte 3 and ignore the other two arguments. Service 16 sends 0xFF there
// and adds two fields: one at 56 chosen by the third argument, where -4 and 7 select the same
// default, and one at 83 whose last byte is the second argument plus 0x80, cut to a byte. 1 gives
// 0x81, and 200 gives 0x148, so 0x48 is sent.
INSTANTIATE_TEST_SUITE_P(
    Service, SentBlocks,
    ::testing::Values(
        BlockCase{"FirstListedService", [](TestJobs& jobs) { jobs.Service(0, 5, 3); }, DVLC_SERVICE,
                  Expected(6, {{2, {1, 0}}, {4, Counted(kB1)}, {30, Counted(kB2)}})},
        BlockCase{"LastListedService", [](TestJobs& jobs) { jobs.Service(15, 0, 0); }, DVLC_SERVICE,
                  Expected(6, {{2, {1, 15}}, {4, Counted(kB1)}, {30, Counted(kB2)}})},
        BlockCase{"ByTemplateOutOfRange", [](TestJobs& jobs) { jobs.Service(16, 1, 7); }, DVLC_SERVICE,
                  Expected(6, {{2, {1, 0xFF}}, {4, Counted(kB1)}, {30, Counted(kB2)},
                               {56, {0x03, 0x80, 0x90, 0xA3}}, {83, {2, 0x91, 0x81}}})},
        BlockCase{"ByTemplateBelowZero", [](TestJobs& jobs) { jobs.Service(16, 2, -4); }, DVLC_SERVICE,
                  Expected(6, {{2, {1, 0xFF}}, {4, Counted(kB1)}, {30, Counted(kB2)},
                               {56, {0x03, 0x80, 0x90, 0xA3}}, {83, {2, 0x91, 0x82}}})},
        BlockCase{"ByTemplate1", [](TestJobs& jobs) { jobs.Service(16, 0, 1); }, DVLC_SERVICE,
                  Expected(6, {{2, {1, 0xFF}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {0x02, 0x88, 0x90}},
                               {83, {2, 0x91, 0x80}}})},
        BlockCase{"ByTemplate2", [](TestJobs& jobs) { jobs.Service(16, 200, 2); }, DVLC_SERVICE,
                  Expected(6, {{2, {1, 0xFF}}, {4, Counted(kB1)}, {30, Counted(kB2)},
                               {56, {0x03, 0x90, 0x90, 0xA3}}, {83, {2, 0x91, 0x48}}})},
        BlockCase{"ByTemplate3", [](TestJobs& jobs) { jobs.Service(16, 4, 3); }, DVLC_SERVICE,
                  Expected(6, {{2, {1, 0xFF}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {0x02, 0x91, 0x90}},
                               {83, {2, 0x91, 0x84}}})},
        BlockCase{"ByTemplate4", [](TestJobs& jobs) { jobs.Service(16, 0x7F, 4); }, DVLC_SERVICE,
                  Expected(6, {{2, {1, 0xFF}}, {4, Counted(kB1)}, {30, Counted(kB2)},
                               {56, {0x03, 0x91, 0x90, 0xA5}}, {83, {2, 0x91, 0xFF}}})}),
    [](const auto& c) { return std::string(c.param.name); });

// Byte 56 holds the tester's code, not the caller's value, and the case names use the tester's
// code. Bearers -1 and 9 are sent as 0. The number argument replaces the second configured number
// for request 1 but not for request 0. User text is cut to 20 characters and placed twice, counted
// at 57 and again at 80. Codes 5, 14, 16 and 24 repeat the bearer at 57 and carry the speech
// number at 58.
INSTANTIATE_TEST_SUITE_P(
    Supplementary, SentBlocks,
    ::testing::Values(
        BlockCase{"Code3FourResults", [](TestJobs& jobs) { jobs.Supplimentary(0, 2, "999", "text"); }, DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 2}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {3}}})},
        BlockCase{"Code0BearerBelowZero", [](TestJobs& jobs) { jobs.Supplimentary(3, -1, nullptr, nullptr); },
                  DVLC_SUPPL_SERVICE, Expected(7, {{2, {1, 0}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {0}}})},
        BlockCase{"Code23OwnNumber", [](TestJobs& jobs) { jobs.Supplimentary(1, 1, kLong, ""); }, DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 1}}, {4, Counted(kB1)}, {30, Counted(kLong24)}, {56, {23}}})},
        BlockCase{"Code21LongUserText", [](TestJobs& jobs) { jobs.Supplimentary(2, 0, "", "abcdefghijklmnopqrstuvwxy"); },
                  DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 0}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {21, 20}},
                               {58, Chars("abcdefghijklmnopqrst")}, {78, {2, 0, 20}},
                               {81, Chars("abcdefghijklmnopqrst")}, {101, {2, 0}}})},
        BlockCase{"Code21ShortUserText", [](TestJobs& jobs) { jobs.Supplimentary(2, 4, nullptr, "hi"); },
                  DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 4}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {21, 2, 'h', 'i'}},
                               {78, {2, 0, 2, 'h', 'i'}}, {101, {2, 0}}})},
        BlockCase{"Code22UserToUser", [](TestJobs& jobs) { jobs.Supplimentary(17, 3, "", "ignored"); },
                  DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 3}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {22, 0, 25}},
                               {59, Chars("Lintor user to user info  ")}})},
        BlockCase{"Code5SpeechNumber", [](TestJobs& jobs) { jobs.Supplimentary(6, 4, "", ""); }, DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 4}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {5, 4}},
                               {58, Counted(kSpeech)}})},
        BlockCase{"Code14BearerOutOfRange", [](TestJobs& jobs) { jobs.Supplimentary(15, 9, "", ""); }, DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 0}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {14, 0}},
                               {58, Counted(kSpeech)}})},
        BlockCase{"Code16", [](TestJobs& jobs) { jobs.Supplimentary(16, 2, "", ""); }, DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 2}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {16, 2}},
                               {58, Counted(kSpeech)}})},
        BlockCase{"Code24", [](TestJobs& jobs) { jobs.Supplimentary(9, 1, "", ""); }, DVLC_SUPPL_SERVICE,
                  Expected(7, {{2, {1, 1}}, {4, Counted(kB1)}, {30, Counted(kB2)}, {56, {24, 1}},
                               {58, Counted(kSpeech)}})}),
    [](const auto& c) { return std::string(c.param.name); });

// A query has its number at offset 2, cut to 24 characters. Erase and register have it at 4, cut
// to 14, so that it ends at byte 18, ahead of the forward-to number at 20. That one is cut to 24
// and ends at byte 44, inside the 46 bytes sent. Type and service are reduced to a byte: 0x102
// becomes 2 and -1 becomes 0xFF. Null numbers are treated like empty ones.
INSTANTIATE_TEST_SUITE_P(
    Forwarding, SentBlocks,
    ::testing::Values(
        BlockCase{"Query", [](TestJobs& jobs) { jobs.CFI("0891234"); }, DVLC_CFI, Expected(9, {{2, Counted("0891234")}})},
        BlockCase{"QueryEmptyNumber", [](TestJobs& jobs) { jobs.CFI(""); }, DVLC_CFI, Expected(9, {})},
        BlockCase{"QueryNullNumber", [](TestJobs& jobs) { jobs.CFI(nullptr); }, DVLC_CFI, Expected(9, {})},
        BlockCase{"QueryLongNumber", [](TestJobs& jobs) { jobs.CFI(kLong); }, DVLC_CFI, Expected(9, {{2, Counted(kLong24)}})},
        BlockCase{"Erase", [](TestJobs& jobs) { jobs.CFI_Delete(2, 1, "12345"); }, DVLC_CFI_DELETE,
                  Expected(14, {{2, {2, 1}}, {4, Counted("12345")}})},
        BlockCase{"EraseLongNumber", [](TestJobs& jobs) { jobs.CFI_Delete(0x102, -1, kLong); }, DVLC_CFI_DELETE,
                  Expected(14, {{2, {2, 0xFF}}, {4, Counted(kLong14)}})},
        BlockCase{"Register", [](TestJobs& jobs) { jobs.CFI_Provide(0, 3, "123", "0301234567"); }, DVLC_CFI_PROVIDE,
                  Expected(15, {{2, {0, 3}}, {4, Counted("123")}, {20, Counted("0301234567")}})},
        BlockCase{"RegisterLongNumbers", [](TestJobs& jobs) { jobs.CFI_Provide(1, 0, kLong, kLong); }, DVLC_CFI_PROVIDE,
                  Expected(15, {{2, {1, 0}}, {4, Counted(kLong14)}, {20, Counted(kLong24)}})},
        BlockCase{"RegisterNullNumbers", [](TestJobs& jobs) { jobs.CFI_Provide(1, 2, nullptr, nullptr); },
                  DVLC_CFI_PROVIDE, Expected(15, {{2, {1, 2}}})}),
    [](const auto& c) { return std::string(c.param.name); });

// Pins the whole translation from the caller's values 0 to 19 to the tester's codes, which follows
// no formula and so has to be listed.
TEST(TestBlocks, SupplementaryCodesFollowTheTestersTable) {
    const std::vector<std::pair<std::int32_t, std::uint8_t>> table{
        {0, 3},   {1, 23},  {2, 21},  {3, 0},   {4, 1},   {5, 13},  {6, 5},   {7, 19},  {8, 8},   {9, 24},
        {10, 4},  {11, 9},  {12, 11}, {13, 10}, {14, 12}, {15, 14}, {16, 16}, {17, 22}, {18, 25}, {19, 18}};
    for (const auto& [caller, tester] : table) EXPECT_EQ(blocks::SupplementaryTesterCode(caller), tester) << caller;
    // 23 is a tester's code but not a caller's value, and 256 would turn into 0 if it were
    // narrowed to a byte before the range check.
    for (const std::int32_t caller : {-1, 20, 23, 256}) EXPECT_FALSE(blocks::SupplementaryTesterCode(caller)) << caller;
}

// A text that does not parse as a whole gives zero for both parts: "12:xx" loses its valid hours
// too, and "300:00" and "-1:05" have hours out of range. Blanks before a figure are accepted, and
// anything after the minutes is ignored, so "23:59:30" is 23 hours 59 minutes.
TEST(TestBlocks, DurationsAreHoursThenMinutes) {
    using blocks::Duration;
    const std::vector<std::pair<const char*, Duration>> table{
        {"00:15", {0, 15}}, {"01:00", {1, 0}},  {"00:00", {0, 0}}, {"", {0, 0}},      {"1:30", {1, 30}},
        {" 2: 5", {2, 5}},  {"12", {0, 0}},     {"ab:cd", {0, 0}}, {"12:xx", {0, 0}}, {"300:00", {0, 0}},
        {"-1:05", {0, 0}},  {"23:59:30", {23, 59}}};
    for (const auto& [text, duration] : table) EXPECT_EQ(blocks::ParseDuration(text), duration) << text;
}

// ---- refusals ----

struct ExportCase {
    const char* name;
    std::int32_t job;
    Export call;
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the same three failures against each of the nine exports, so a new export needs only a row
// in the table below to be covered.
class EveryExport : public TestJobsTest, public ::testing::WithParamInterface<ExportCase> {};

// Ready is deliberately not called. The refusal is a message with 1 in wParam and the export's job
// in lParam; no job begins and nothing is sent.
TEST_P(EveryExport, IsRefusedWithoutAConnection) {
    GetParam().call(library.tests);
    EXPECT_EQ(Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 1, GetParam().job}}));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_TRUE(link.Sent().empty());
}

// The message names the refused export's job, not the running one, so the main program can tell
// which request was turned down while the earlier job stays current.
TEST_P(EveryExport, IsRefusedWhileAnotherJobRunsWhichGoesOn) {
    Ready();
    ASSERT_TRUE(api.BeginJob(DVLC_DETECTED_LINE));
    GetParam().call(library.tests);
    EXPECT_EQ(NewMessages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 1, GetParam().job}}));
    EXPECT_EQ(api.CurrentJob(), DVLC_DETECTED_LINE);
    EXPECT_TRUE(link.Sent().empty());
}

// With the send failing, the job ends inside the call: one message, and one record with
// PASS_FAILED and a location code from module 1, which the message repeats in wParam.
TEST_P(EveryExport, EndsAtOnceWhenTheBlockCannotBeSent) {
    Ready();
    link.SetSendResult(0);
    GetParam().call(library.tests);
    const auto messages = NewMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].lParam, GetParam().job);
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), PASS_FAILED);
    EXPECT_TRUE(IsLocation(r.ErrorCodeA(), 1, GetParam().job));
    EXPECT_EQ(messages[0].wParam, static_cast<std::uintptr_t>(r.ErrorCodeA()));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    // A block that never went out must not remain as the last test block, so the state goes back
    // to all zeros.
    EXPECT_EQ(api.State().lastTestBlock, TestBlockBytes{});
    // Matters for the DataCall row: a phase left at Running would outlive the job it belongs to.
    EXPECT_EQ(api.State().dataCallPhase, DataCallPhase::Idle);
}

// The arguments have to be ones the exports accept, such as service 16 or supplementary request 0.
// With values outside the tables the job would end for that reason and the send failure would not
// be reached.
INSTANTIATE_TEST_SUITE_P(
    Table, EveryExport,
    ::testing::Values(
        ExportCase{"Layer1", DVLC_LAYER1, [](TestJobs& jobs) { jobs.Layer1(); }},
        ExportCase{"Layer2", DVLC_LAYER2, [](TestJobs& jobs) { jobs.Layer2(); }},
        ExportCase{"DataCall", DVLC_DATA_CALL, [](TestJobs& jobs) { jobs.DataCall(0); }},
        ExportCase{"Service", DVLC_SERVICE, [](TestJobs& jobs) { jobs.Service(16, 1, 0); }},
        ExportCase{"Supplimentary", DVLC_SUPPL_SERVICE, [](TestJobs& jobs) { jobs.Supplimentary(0, 0, "", ""); }},
        ExportCase{"BERT", DVLC_BERT, [](TestJobs& jobs) { jobs.BERT(1, 0, "00:15", 0, "", ""); }},
        ExportCase{"CFI", DVLC_CFI, [](TestJobs& jobs) { jobs.CFI(""); }},
        ExportCase{"CFI_Delete", DVLC_CFI_DELETE, [](TestJobs& jobs) { jobs.CFI_Delete(0, 0, ""); }},
        ExportCase{"CFI_Provide", DVLC_CFI_PROVIDE, [](TestJobs& jobs) { jobs.CFI_Provide(0, 0, "", ""); }}),
    [](const auto& c) { return std::string(c.param.name); });

// A data call needs the configured numbers, so being connected is not enough. It is refused just
// as it is without a connection: wParam is 1 and no job is started.
TEST_F(TestJobsTest, ADataCallBeforeTheConfigurationBeginsNoJob) {
    Connect();
    // Connecting may post messages of its own, so the count is taken relative to this point.
    const std::size_t before = Messages().size();
    library.tests.DataCall(0);
    EXPECT_EQ(Messages().size(), before + 1);
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 1, DVLC_DATA_CALL}));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_TRUE(link.Sent().empty());
}

// Uses the first value past each end: 17 and -1 for services, 20 and -1 for supplementary
// requests. Each call must end its own job, or the next one would be refused as a second job and
// leave no record.
TEST_F(TestJobsTest, ArgumentsOutsideTheTablesEndTheJobAtOnce) {
    Ready();
    library.tests.Service(17, 0, 0);
    library.tests.Service(-1, 0, 0);
    library.tests.Supplimentary(20, 0, "", "");
    library.tests.Supplimentary(-1, 0, "", "");
    const auto messages = NewMessages();
    ASSERT_EQ(messages.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        // A service ends with the fixed value 1 in wParam while its record holds the location
        // code; a supplementary request posts the location code itself. The loop below checks that
        // other form.
        EXPECT_EQ(messages[i], (PostedMessage{RESULT_MESSAGE, 1, DVLC_SERVICE}));
        EXPECT_TRUE(IsLocation(Read().ErrorCodeA(), 1, DVLC_SERVICE));
    }
    for (int i = 2; i < 4; ++i) {
        // Records are read in the order the jobs ended, so the two service records have to be
        // taken before these.
        const ReadBuffers r = Read();
        EXPECT_TRUE(IsLocation(r.ErrorCodeA(), 1, DVLC_SUPPL_SERVICE));
        EXPECT_EQ(messages[i], (PostedMessage{RESULT_MESSAGE, static_cast<std::uintptr_t>(r.ErrorCodeA()),
                                              DVLC_SUPPL_SERVICE}));
    }
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_TRUE(link.Sent().empty());
}

// ---- replies -> records ----

constexpr std::int32_t kTranslated = -1;  // ErrorCodeA: a LocationCode of the translation

// What one record must contain, with its message. Texts are compared only as far as the list goes,
// so an empty list checks none, and the numeric pairs are compared only when given.
struct RecordExpect {
    std::int32_t job;
    std::int32_t passA;
    std::int32_t errorCodeA;
    std::vector<std::string> texts = {};         // StringA onwards
    std::optional<std::array<std::int32_t, 6>> pairs = {};  // PassB .. ErrorCodeD
};

// An export, the replies delivered to it one after another, and the records that must come out.
// The two lists need not match in length by design of the type, but the tables pair each reply
// with one record.
struct ReplyCase {
    const char* name;
    Export call;
    std::vector<Bytes> replies;  // reply code and data, under the running test's sequence
    std::vector<RecordExpect> records;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class Replies : public TestJobsTest, public ::testing::WithParamInterface<ReplyCase> {};

// Every reply but the last must leave the job running, and the last must end it. Delivery is
// synchronous, so the job can be checked between replies and all messages are present after the
// loop.
TEST_P(Replies, BecomeTheirRecordsInOrderAndTheLastEndsTheJob) {
    const ReplyCase& c = GetParam();
    Ready();
    c.call(library.tests);
    const std::int32_t job = api.CurrentJob();
    for (const Bytes& reply : c.replies) {
        EXPECT_EQ(api.CurrentJob(), job) << "the job ended before all replies came";
        // The first byte of a case's reply is its code and the rest its data; Answer puts them
        // under the running test's sequence number.
        link.Deliver(kReply, Answer(reply[0], Bytes(reply.begin() + 1, reply.end())));
    }
    const auto messages = NewMessages();
    // Fatal, because the loop below indexes the messages by record.
    ASSERT_EQ(messages.size(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        const RecordExpect& e = c.records[i];
        const ReadBuffers r = Read();
        EXPECT_EQ(messages[i].lParam, e.job) << i;
        // The message always repeats the record's ErrorCodeA, whichever way the expected code is
        // given.
        EXPECT_EQ(messages[i].wParam, static_cast<std::uintptr_t>(r.ErrorCodeA())) << i;
        EXPECT_EQ(r.PassA(), e.passA) << i;
        if (e.errorCodeA == kTranslated) {
            EXPECT_TRUE(IsLocation(r.ErrorCodeA(), 2, e.job)) << i << ": " << r.ErrorCodeA();
        } else {
            EXPECT_EQ(r.ErrorCodeA(), e.errorCodeA) << i;
        }
        for (std::size_t t = 0; t < e.texts.size(); ++t) EXPECT_EQ(r.Text(t), e.texts[t]) << i << " String" << char('A' + t);
        if (e.pairs) {
            // Elements 2 to 7 are the pass and error values of results B, C and D, in that order;
            // result A is covered by the two checks above.
            EXPECT_EQ((std::array<std::int32_t, 6>{r.numbers[2], r.numbers[3], r.numbers[4], r.numbers[5],
                                                   r.numbers[6], r.numbers[7]}),
                      *e.pairs) << i;
        }
    }
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_TRUE(QueueEmpty());
}

// A bit error report: interim flag, error class and code, elapsed h:m:s, then the figures.
Bytes BertReport(bool interim, std::uint8_t h, std::uint8_t m, std::uint8_t s, std::uint8_t errorClass = 0,
                 std::uint8_t errorCode = 0) {
    // The reply is built without its leading sequence byte, so each field sits one index lower
    // than its offset in the full reply.
    Bytes report(64, 0);
    report[0] = 8;
    const Bytes head{static_cast<std::uint8_t>(interim), errorClass, errorCode, s, m, h};
    std::copy(head.begin(), head.end(), report.begin() + 1);
    // Two-byte figures have their low byte first and count hundredths: D2 04 is 1234, shown as
    // 12.34 with the 6 before it as the exponent, 10 27 is 10000 or 100%, and C4 09 is 2500 or
    // 25%.
    const std::vector<At> figures{{16, {0x0A, 0, 0, 0}},  // 10 errors
                                  {20, {6, 0xD2, 0x04}},  // 12.34 E-6
                                  {54, {0x10, 0x27}},     // 100%
                                  {56, {0x88, 0x13}},     // 50%
                                  {58, {0xC4, 0x09}},     // 25%
                                  {62, {0xE8, 0x03}}};    // 10%
    // The offsets above count the sequence byte, hence the 1 taken off: the error count at 16
    // lands at index 15.
    for (const auto& [offset, bytes] : figures) std::copy(bytes.begin(), bytes.end(), report.begin() + offset - 1);
    return report;
}

Bytes Layer1Reply() {
    // Both figures use a decimal comma and are separated by a zero byte; the records must show
    // them with a point and a unit, "40.12V" and "-1.50V".
    Bytes reply{2, 0, 5};
    for (char c : std::string("40,12")) reply.push_back(static_cast<std::uint8_t>(c));
    reply.push_back(0);
    for (char c : std::string("-1,50")) reply.push_back(static_cast<std::uint8_t>(c));
    return reply;
}

// Call numbers: three flags, each followed by a counted text.
Bytes CallNumbers(const std::string& a, const std::string& c) {
    // The first number has its flag at 1 and its count at 2, the third its flag at 59 and its
    // count at 60. The second number's flag stays zero, so its text must come out empty. The first
    // number may have at most 56 characters before it would run into the third's flag.
    Bytes reply(62 + c.size(), 0);
    reply[0] = 0x84;
    reply[1] = 1;
    const Bytes first = Counted(a);
    std::copy(first.begin(), first.end(), reply.begin() + 2);
    reply[59] = 1;
    const Bytes third = Counted(c);
    std::copy(third.begin(), third.end(), reply.begin() + 60);
    return reply;
}

// A call-forwarding entry: forward type, service, counted number (at 4), counted forward-to (at 20).
Bytes ForwardEntry(std::uint8_t type, std::uint8_t service, const std::string& number, const std::string& to) {
    // Sized for the forward-to text, whose count is at index 19 and whose characters start at 20.
    // The number starts at index 3 and has room for 15 characters ahead of that count.
    Bytes reply(20 + to.size(), 0);
    reply[0] = 14;
    reply[1] = type;
    reply[2] = service;
    const Bytes n = Counted(number);
    std::copy(n.begin(), n.end(), reply.begin() + 3);
    const Bytes t = Counted(to);
    std::copy(t.begin(), t.end(), reply.begin() + 19);
    return reply;
}

// In the order of the record's strings, which is not the order in the report: 25% comes from
// offset 58 but stands before the 100% from 54 and the 50% from 56. The empty second entry is the
// time, filled in by BertTexts.
const std::vector<std::string> kBertFigures{"10", "", "12.34 E-6", "25%", "100%", "50%", "10%"};

std::vector<std::string> BertTexts(const std::string& time) {
    std::vector<std::string> texts = kBertFigures;
    texts[1] = time;
    return texts;
}

// Interim bit error reports show the distance to the set time: 15:00 less 5:30 is 00:09:30, and
// 1:10 against 1:00 is 00:00:10. The final report shows the time run, and passes only if that
// equals the set time; otherwise the result is 2 with code 260. In supplementary replies '+', 'p'
// and 't' pass, '-' fails with 257 whatever its cause, and '?' and '*' fail with their cause.
// Results beyond the number the request has are left at 0, as the '+' after 't' shows.
INSTANTIATE_TEST_SUITE_P(
    Table, Replies,
    ::testing::Values(
        ReplyCase{"Layer1VoltageAndLevel", [](TestJobs& jobs) { jobs.Layer1(); }, {Layer1Reply()},
                  {{DVLC_LAYER1, 1, kTranslated, {"40.12V", "Restricted", "-1.50V"}}}},
        ReplyCase{"Layer2PointToMultipoint", [](TestJobs& jobs) { jobs.Layer2(); }, {{3, 1, 0}},
                  {{DVLC_LAYER2, 1, kTranslated, {"TE  P-MP  DSS1"}}}},
        ReplyCase{"TesterStatus1", [](TestJobs& jobs) { jobs.Layer2(); }, {{1, 1}}, {{DVLC_LAYER2, 2, 258}}},
        ReplyCase{"AnotherReplyCode", [](TestJobs& jobs) { jobs.Layer1(); }, {{3, 1, 1}},
                  {{DVLC_LAYER1, 0, kTranslated}}},
        ReplyCase{"ServicePasses", [](TestJobs& jobs) { jobs.Service(3, 0, 0); }, {{6, 0, 0}},
                  {{DVLC_SERVICE, 1, kTranslated}}},
        ReplyCase{"ServiceByTemplateFailsWithItsCause", [](TestJobs& jobs) { jobs.Service(16, 1, 0); }, {{6, 1, 47}},
                  {{DVLC_SERVICE, 2, 47}}},
        ReplyCase{"SharedRequestCode0FourResults", [](TestJobs& jobs) { jobs.Supplimentary(0, 0, "", ""); },
                  {{7, 0, '+', 0, '?', 17, '-', 9, 'x', 4}},
                  {{DVLC_SUPPL_SERVICE, 1, 0, {}, std::array<std::int32_t, 6>{2, 17, 2, 257, 0, 0}}}},
        ReplyCase{"SharedRequestCode6ThreeResults", [](TestJobs& jobs) { jobs.Supplimentary(6, 1, "", ""); },
                  {{7, 0, '*', 34, 'p', 0, 't', 0, '+', 0}},
                  {{DVLC_SUPPL_SERVICE, 2, 34, {}, std::array<std::int32_t, 6>{1, 0, 1, 0, 0, 0}}}},
        ReplyCase{"Code19TwoResults", [](TestJobs& jobs) { jobs.Supplimentary(7, 0, "", ""); },
                  {{7, 0, '-', 0, '+', 0, '+', 0}},
                  {{DVLC_SUPPL_SERVICE, 2, 257, {}, std::array<std::int32_t, 6>{1, 0, 0, 0, 0, 0}}}},
        ReplyCase{"OneResultWithTheOwnNumber", [](TestJobs& jobs) { jobs.Supplimentary(1, 0, "0301", ""); },
                  {{7, 0, '+', 0, '+', 0, 0, 0, 0, 0, 4, '0', '3', '0', '1'}},
                  {{DVLC_SUPPL_SERVICE, 1, 0, {"0301"}, std::array<std::int32_t, 6>{0, 0, 0, 0, 0, 0}}}},
        ReplyCase{"BertInterimThenFinalAtTheSetTime", [](TestJobs& jobs) { jobs.BERT(1, 0, "00:15", 0, "", ""); },
                  {BertReport(true, 0, 5, 30), BertReport(true, 0, 14, 59), BertReport(false, 0, 15, 0)},
                  {{DVLC_BERT, 1, kTranslated, BertTexts("00:09:30")},
                   {DVLC_BERT, 1, kTranslated, BertTexts("00:00:01")},
                   {DVLC_BERT, 1, kTranslated, BertTexts("00:15:00")}}},
        ReplyCase{"BertEndedEarly", [](TestJobs& jobs) { jobs.BERT(2, 0, "01:00", 0, "", ""); },
                  {BertReport(true, 0, 20, 0), BertReport(false, 0, 42, 7)},
                  {{DVLC_BERT, 1, kTranslated, BertTexts("00:40:00")},
                   {DVLC_BERT, 2, 260, BertTexts("00:42:07")}}},
        ReplyCase{"BertRunOverItsTime", [](TestJobs& jobs) { jobs.BERT(1, 0, "00:01", 0, "", ""); },
                  {BertReport(true, 0, 1, 10), BertReport(false, 0, 1, 10)},
                  {{DVLC_BERT, 1, kTranslated, BertTexts("00:00:10")},
                   {DVLC_BERT, 2, 260, BertTexts("00:01:10")}}},
        ReplyCase{"BertError", [](TestJobs& jobs) { jobs.BERT(1, 0, "00:15", 0, "", ""); },
                  {BertReport(false, 0, 0, 1, 0x21, 0x9C)},
                  {{DVLC_BERT, 2, 0x9C, {"BERT error[0x21:0x9C]"}}}},
        ReplyCase{"ForwardingTwoEntriesThenTheEnd", [](TestJobs& jobs) { jobs.CFI("089"); },
                  {ForwardEntry(2, 1, "0891234", "0301234567"), ForwardEntry(0, 7, "12", "34"), {15, 0, 0}},
                  {{DVLC_CFI, 1, kTranslated, {"14", "2", "1", "0891234", "0301234567"}},
                   {DVLC_CFI, 1, kTranslated, {"14", "0", "7", "12", "34"}},
                   {DVLC_CFI, 1, kTranslated, {"15"}}}},
        ReplyCase{"ForwardingActive", [](TestJobs& jobs) { jobs.CFI_Delete(1, 0, "089"); }, {{15, 1, 0}},
                  {{DVLC_CFI_DELETE, 5, 0, {"15"}}}},
        ReplyCase{"ForwardingFailsWithItsCause", [](TestJobs& jobs) { jobs.CFI_Provide(1, 0, "089", "030"); },
                  {ForwardEntry(1, 0, "089", "030"), {15, 2, 9}},
                  {{DVLC_CFI_PROVIDE, 1, kTranslated, {"14", "1", "0", "089", "030"}},
                   {DVLC_CFI_PROVIDE, 2, 9, {"15"}}}},
        ReplyCase{"CallNumbersDuringATest", [](TestJobs& jobs) { jobs.Layer1(); },
                  {CallNumbers("0301234", "089"), Layer1Reply()},
                  {{DVLC_CONNECTED_INFO, 1, 0, {"0301234", "", "089"}},
                   {DVLC_LAYER1, 1, kTranslated, {"40.12V"}}}}),
    [](const auto& c) { return std::string(c.param.name); });

// ---- the data call ----

class DataCalls : public TestJobsTest {
protected:
    // A block of type 1 under the sequence number of the test it ends. The number is read when
    // this is called, so call it while that test is still the latest command.
    Bytes BreakBlock() { return {0, 8, 3, 0, Sequence(), 1, 0}; }
};

// Follows one data call through its phases: the report that the call is up triggers the break, and
// only the final report after that break yields a record. Running both directions in a row also
// shows that the first call leaves nothing behind that stops the second.
TEST_F(DataCalls, AreReleasedOnceUpAndPassOnTheReleaseReportInBothDirections) {
    Ready();
    for (const std::int32_t direction : {0, 1}) {
        library.tests.DataCall(direction);
        EXPECT_EQ(api.State().dataCallPhase, DataCallPhase::Running);
        // Byte 6 of the command is byte 2 of the block, after the four header bytes; direction 0
        // sends 1 and direction 1 sends 2.
        EXPECT_EQ(link.Sent().back().data[6], direction + 1);
        link.Deliver(kReply, Answer(8, {1, 0}));  // the call is up
        // The break went out from inside the reply's callback.
        EXPECT_EQ(link.Sent().back().data, BreakBlock());
        EXPECT_EQ(api.State().dataCallPhase, DataCallPhase::BreakingOff);
        EXPECT_EQ(api.State().connection->State(), TestState::BreakSent);
        // A second interim report during the release must not produce a record or end the job.
        link.Deliver(kReply, Answer(8, {1, 0}));  // still releasing
        EXPECT_TRUE(NewMessages().empty());
        // The same final report counts as a pass here because the break has been sent; without one
        // it is a failure, as a later test shows.
        link.Deliver(kReply, Answer(8, {0, 0}));
        ASSERT_EQ(NewMessages().size(), 1u);
        const ReadBuffers r = Read();
        EXPECT_EQ(r.PassA(), 1);
        EXPECT_TRUE(IsLocation(r.ErrorCodeA(), 2, DVLC_DATA_CALL));
        EXPECT_EQ(NewMessages()[0], (PostedMessage{RESULT_MESSAGE, static_cast<std::uintptr_t>(r.ErrorCodeA()),
                                                   DVLC_DATA_CALL}));
        EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
        EXPECT_EQ(api.State().connection->State(), TestState::Idle);
        // Moves the mark so that the next direction again expects exactly one new message.
        seen_ = Messages().size();
    }
}

// A non-zero error class ends the call with result 2. The second byte, 0x34, becomes both
// ErrorCodeA and wParam, while the class appears only in the text.
TEST_F(DataCalls, ThatCannotBeMadeReportTheTestersCause) {
    Ready();
    library.tests.DataCall(0);
    link.Deliver(kReply, Answer(8, {0, 0x12, 0x34}));
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 2);
    EXPECT_EQ(r.ErrorCodeA(), 0x34);
    EXPECT_EQ(r.Text(0), "BERT error[0x12:0x34]");
    EXPECT_EQ(NewMessages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 0x34, DVLC_DATA_CALL}}));
    EXPECT_EQ(link.Sent().size(), 1u);  // no break
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

TEST_F(DataCalls, FailWhenTheBreakCannotBeSent) {
    Ready();
    library.tests.DataCall(1);
    // Set after the call block has gone out, so only the break fails.
    link.SetSendResult(0);
    link.Deliver(kReply, Answer(8, {1, 0}));
    const ReadBuffers r = Read();
    // Result 0 with a location code from module 2 marks a failure while handling a reply, unlike
    // result 2, which carries the tester's own cause.
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_TRUE(IsLocation(r.ErrorCodeA(), 2, DVLC_DATA_CALL));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_EQ(api.State().dataCallPhase, DataCallPhase::Idle);
}

// The report has no error, yet the library still has a break to send and the connection no longer
// has a test to break. The job ends with result 0, and the link has seen only the call block.
TEST_F(DataCalls, ThatTheTesterEndsItselfFailBecauseTheBreakFindsNoTest) {
    Ready();
    library.tests.DataCall(0);
    link.Deliver(kReply, Answer(8, {0, 0}));  // final, not interim: the test is over
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_TRUE(IsLocation(r.ErrorCodeA(), 2, DVLC_DATA_CALL));
    EXPECT_EQ(link.Sent().size(), 1u);
}

// ---- call numbers and incoming calls while a test runs ----

TEST_F(TestJobsTest, CallNumbersCountOnlyUnderTheRunningTestsSequence) {
    // Delivers the same call numbers under four conditions and counts the records: a foreign
    // sequence number and a finished test give none, 0xFF and the running number give one each.
    Ready();
    library.tests.Layer2();
    const std::uint8_t running = Sequence();
    Bytes numbers = CallNumbers("111", "333");
    numbers.insert(numbers.begin(), static_cast<std::uint8_t>(running + 1));
    link.Deliver(kReply, Reply(0x88, numbers));  // another command's: dropped
    numbers[0] = 0xFF;
    link.Deliver(kReply, Reply(0x88, numbers));  // 0xFF belongs to the running test
    numbers[0] = running;
    link.Deliver(kReply, Reply(0x88, numbers));
    // Starts with sequence number 0 rather than the running test's and is still accepted, since an
    // incoming call does not belong to the test. It must not end the job either.
    link.Deliver(kReply, Reply(0x88, {0, 0x83, 1, 2, 3, '0', '8', '9'}));  // an incoming call
    EXPECT_EQ(api.CurrentJob(), DVLC_LAYER2);
    link.Deliver(kReply, Answer(3, {0, 1}));
    link.Deliver(kReply, Reply(0x88, numbers));  // after the test: not routed
    std::vector<std::intptr_t> jobs;
    for (const auto& m : NewMessages()) jobs.push_back(m.lParam);
    // Two sets of call numbers, the incoming call and the test's own result, in the order of
    // delivery; the first and last deliveries of the numbers leave no trace.
    EXPECT_EQ(jobs, (std::vector<std::intptr_t>{DVLC_CONNECTED_INFO, DVLC_CONNECTED_INFO, DVLC_INCOMMING_CALL,
                                                DVLC_LAYER2}));
    // Each read takes the next record, so these four lines follow the order of the jobs above. The
    // incoming call has its number in the second text, the call numbers theirs in the first and
    // third.
    EXPECT_EQ(Read().Text(0), "111");
    EXPECT_EQ(Read().Text(2), "333");
    EXPECT_EQ(Read().Text(1), "089");
    EXPECT_EQ(Read().Text(0), "TE  P-P  DSS1");
}

}  // namespace
}  // namespace devlink
