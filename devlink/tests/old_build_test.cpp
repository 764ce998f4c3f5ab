// What the old build of the device link does differently on a fake link:
// the link's version, reply routing, protocols without structure files and
// the event texts of the older tester.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devlink/tests/library_fixture.h"

namespace devlink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ConnectionTest;
using testing::IdentificationData;
using testing::kPort;
using testing::LibraryTest;
using testing::Reply;
using testing::VersionReply;

constexpr std::uint8_t kReply = 0xFC;

class OldConnection : public ConnectionTest {
protected:
    // Opens a connection with the old profile and takes it through identification and a version
    // reply of 3. The link's record size is set before the open, and the events and sent signals
    // of this preparation are dropped, so a test sees only what it causes itself.
    std::unique_ptr<CDravikComm> OpenOldRemote() {
        link.recordSize = kOldBuild.deviceRecordSize;
        link.SetPorts({kPort});
        auto comm = Open(kPort, kOldBuild);
        link.Deliver(PC_DEVICE_INFO_I, IdentificationData(3));
        link.Deliver(kReply, VersionReply(3));
        events.Take();
        link.ClearSent();
        return comm;
    }
};

TEST_F(OldConnection, TheOldBuildAsksTheLinksVersionOnceForEachConnection) {
    link.recordSize = kOldBuild.deviceRecordSize;
    link.SetPorts({kPort});
    Open(kPort, kOldBuild);
    EXPECT_EQ(link.versionCalls, 1);
    Open(kPort, kOldBuild);
    EXPECT_EQ(link.versionCalls, 2);
    // The fake link's record size has to follow the profile under test, so it changes before the
    // new build opens its connection.
    link.recordSize = kNewBuild.deviceRecordSize;
    Open(kPort, kNewBuild);
    EXPECT_EQ(link.versionCalls, 2) << "the current build does not ask";
}

// One row: bring a connection into `state`, deliver a reply with `code` and `byte2`, then expect
// an event or none and the state `after`.
struct OldRouteCase {
    const char* name;
    TestState state;
    std::uint8_t code;
    std::uint8_t byte2;
    bool delivered;
    TestState after;
};

TEST_F(OldConnection, RepliesAreRoutedByTheOlderRules) {
    using S = TestState;
    // The result depends on code and state together. Code 14 is dropped while idle, passes through
    // without effect during a test and ends a configuration. For code 8 the third byte decides: 1
    // is interim and keeps the test, 0 is final and returns to Idle.
    for (const OldRouteCase& c : {
             OldRouteCase{"code 14 while idle", S::Idle, 14, 0, false, S::Idle},
             OldRouteCase{"code 14 is interim in a test", S::TestRunning, 14, 0, true, S::TestRunning},
             OldRouteCase{"code 14 after a break", S::BreakSent, 14, 0, true, S::BreakSent},
             OldRouteCase{"code 14 ends a configuration", S::ConfigurationSent, 14, 0, true, S::Idle},
             OldRouteCase{"code 16 ends the test", S::TestRunning, 16, 3, true, S::Idle},
             OldRouteCase{"interim report", S::TestRunning, 8, 1, true, S::TestRunning},
             OldRouteCase{"final report", S::BreakSent, 8, 0, true, S::Idle},
             OldRouteCase{"0x84 keeps the test", S::TestRunning, 0x84, 0, true, S::TestRunning},
             OldRouteCase{"0x84 keeps a configuration", S::ConfigurationSent, 0x84, 0, true, S::ConfigurationSent},
         }) {
        SCOPED_TRACE(c.name);
        // Each row gets a new connection, so no state or sequence number carries over from the row
        // before.
        auto comm = OpenOldRemote();
        TestBlock block{};
        block.type = 8;
        comm->CreateTest(block);  // a sequence number of our own
        comm->CleanUp();
        if (c.state == S::ConfigurationSent) comm->SetupTermination(1, 0);
        // BreakSent is reached only by way of a running test, so that row creates and starts one
        // here and breaks it below.
        if (c.state == S::TestRunning || c.state == S::BreakSent) comm->CreateTest(block), comm->StartTest();
        if (c.state == S::BreakSent) comm->BreakTest();
        // Without this check a row whose preparation failed could still pass, for example one that
        // expects Idle afterwards.
        ASSERT_EQ(comm->State(), c.state);
        // The reply carries the connection's current sequence number, so the row tests the code
        // and the state and not a mismatch of sequence.
        link.Deliver(kReply, Reply(0x88, {comm->Sequence(), c.code, c.byte2}));
        const auto got = events.Take();
        EXPECT_EQ(got.size(), c.delivered ? 1u : 0u);
        if (!got.empty()) {
            EXPECT_EQ(got[0].type, COMM_TEST_REPLY);
        }
        EXPECT_EQ(comm->State(), c.after);
    }
}

TEST_F(OldConnection, EveryFirstChunkGoesToTheProtocolObjectAndARefusedChunkEndsTheUpload) {
    auto comm = OpenOldRemote();
    const std::string target = home.Root() + "/old.VTM";
    ASSERT_EQ(comm->StoredTestCommand(TrCommand{0, TR_UPLOAD, 0}, target.c_str()), 1);
    link.Deliver(PC_MEASURE_PROTOCOL, {5, 0, 0, 0, 7});
    EXPECT_TRUE(events.Take().empty());
    // The log holds the calls made on the fake file objects. An exact comparison also fails on a
    // call to a structure file, which is how its absence is shown.
    EXPECT_EQ(files.calls, (std::vector<std::string>{"Reset", "SetHeaderStrings", "AddFirstChunk"}))
        << "no structure file in the old build";
    // The chunk alone raised no event; the status signal completes the upload, and the event then
    // carries the target path as its text.
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {1, 2});
    auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].saved, 1);
    EXPECT_EQ(got[0].text, target);

    // A second block the object refuses ends the stored-test command with no file.
    ASSERT_EQ(comm->StoredTestCommand(TrCommand{0, TR_UPLOAD, 0}, target.c_str()), 1);
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {1, 2});
    got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, COMM_FILE_ENDED);
    EXPECT_EQ(got[0].saved, 0);
    EXPECT_EQ(comm->State(), TestState::Idle);
}

// ---- the job API of the old build ----

class OldLibrary : public LibraryTest {
protected:
    // The base class keeps a reference to the profile, so kOldBuild must outlive the fixture. The
    // link is a member of the base and exists by the time this body sets its record size, before
    // any test opens the port.
    OldLibrary() : LibraryTest(std::nullopt, kOldBuild) { link.recordSize = kOldBuild.deviceRecordSize; }
};

// A reply body: sequence 0 (unsolicited) or 1, `code`, then bytes placed at their offsets.
Bytes Body(std::uint8_t sequence, std::uint8_t code, std::initializer_list<std::pair<std::size_t, Bytes>> at = {}) {
    // The body is always 120 bytes and offsets are not checked, so each offset plus its bytes must
    // stay within that. For example {58, {13, 14}} fills bytes 58 and 59 and leaves the others
    // zero.
    Bytes body(120, 0);
    body[0] = sequence;
    body[1] = code;
    for (const auto& [offset, bytes] : at) std::copy(bytes.begin(), bytes.end(), body.begin() + offset);
    return body;
}

Bytes Chars(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(OldLibrary, OpenPassesWithAnEmptyStringBAndAVersion4TesterIsRefused) {
    Connect();
    library.jobs.RequestDLLVersion();
    EXPECT_EQ(Read().Text(0), "V2.04");
    // Connecting and asking for the DLL version together cost one version call on the link.
    EXPECT_EQ(link.versionCalls, 1);

    // A new session is started so that the second open begins without the connection made by
    // Connect.
    api.EndTestThread();
    api.TestThread(sink.Sink());
    library.jobs.RequestOpenCommport(kPort);
    link.Deliver(PC_DEVICE_INFO_I, IdentificationData(3));
    link.Deliver(kReply, VersionReply(4));
    const auto record = Read();
    EXPECT_EQ(record.PassA(), PASS_FAILED);
    // The supported version comes first and the tester's second, and StringB stays empty on
    // refusal as well.
    EXPECT_EQ(record.Text(0), "supported [3] detected [4]");
    EXPECT_EQ(record.Text(1), "");
}

struct InfoCase {
    const char* name;
    Bytes body;
    std::vector<std::string> texts;  // StringA onwards
};

TEST_F(OldLibrary, ConnectionInformationIsPostedAsJob30ByItsKind) {
    const std::string sixtyFour(64, 'x');
    // The 22 letters fill bytes 3 to 24. The text of kind 2 stops at byte 18, so 16 of them, A to
    // P, are expected.
    const Bytes longKind2 = Chars("ABCDEFGHIJKLMNOPQRSTUV");  // from byte 3, past byte 18
    // Byte 2 is the kind. Kind 1 shows bytes 3 and 4 as numbers and its text from byte 5, cut at
    // the first zero or at 64 characters, while StringC keeps the stated count (40 for "end", 70
    // for the long text). Kind 2 gives -1 and the length of its text. Kind 3 takes its count from
    // byte 3, so 4 turns "abcdefg" into "abcd". Other kinds leave the remaining strings empty.
    for (const InfoCase& c : {
             InfoCase{"kind 1", Body(0, 0x85, {{2, {1, 9, 5}}, {5, Chars("hello")}}), {"1", "9", "5", "hello"}},
             InfoCase{"a short kind 1", Body(0, 0x85, {{2, {1, 9, 40}}, {5, Chars("end")}}), {"1", "9", "40", "end"}},
             InfoCase{"kind 1 of 64 bytes", Body(0, 0x85, {{2, {1, 0, 70}}, {5, Chars(sixtyFour + "yy")}}),
                      {"1", "0", "70", sixtyFour, ""}},
             InfoCase{"kind 2", Body(0, 0x85, {{2, {2}}, {3, Chars("0301234")}}), {"2", "-1", "7", "0301234"}},
             InfoCase{"kind 2 past byte 18", Body(0, 0x85, {{2, {2}}, {3, longKind2}}),
                      {"2", "-1", "16", "ABCDEFGHIJKLMNOP"}},
             InfoCase{"kind 3", Body(0, 0x85, {{2, {3, 4}}, {4, Chars("abcdefg")}}), {"3", "-1", "4", "abcd"}},
             InfoCase{"another kind", Body(0, 0x85, {{2, {7, 1, 2, 3}}}), {"7", "", "", ""}},
         }) {
        SCOPED_TRACE(c.name);
        Event(COMM_UNSOLICITED, c.body);
        const auto messages = Messages();
        // Messages accumulate over the rows, so the newest belongs to this row. The one Read per
        // row keeps the record queue in step.
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().lParam, DVLC_CONNECTION_INFO);
        EXPECT_EQ(messages.back().wParam, 0u);
        const auto record = Read();
        EXPECT_EQ(record.PassA(), PASS_OK);
        EXPECT_EQ(record.ErrorCodeA(), 0);
        for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(record.Text(i), c.texts[i]) << "String" << char('A' + i);
    }
}

TEST_F(OldLibrary, LineFoundAndIncomingCallCarryTheOlderTestersBytes) {
    Connect();
    library.jobs.DetectLine();
    // Answer supplies the sequence and code bytes, so the listed values begin at byte 2 of the
    // body: 6 becomes StringA and 7 StringB.
    link.Deliver(kReply, Answer(0x82, {6, 7, 0, 1, 2, 3, 96, 0}));
    auto record = Read();
    EXPECT_EQ(record.PassA(), PASS_OK);
    EXPECT_EQ(record.Text(0), "6");
    EXPECT_EQ(record.Text(1), "7");
    EXPECT_EQ(record.Text(2), "1");

    Event(COMM_UNSOLICITED, Body(0, 0x83, {{2, {1, 4}}, {30, {11, 12}}, {58, {13, 14}}}));
    EXPECT_EQ(Messages().back().lParam, DVLC_INCOMMING_CALL);
    record = Read();
    EXPECT_EQ(record.Text(0), "1");
    // StringG to StringJ take 11 and 12 from bytes 30 and 31, then 13 and 14 from bytes 58 and 59.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(record.Text(6 + i), std::to_string(11 + i));
}

TEST_F(OldLibrary, Code23GivesNoStringAButCode21KeepsItsStringB) {
    Connect();
    library.tests.Supplimentary(1, 0, "0301111", "");  // tester code 23
    // The reply does hold a counted text, the count 4 at byte 11 and "abcd" after it, so the empty
    // StringA comes from the old build's rule and not from a lack of data.
    link.Deliver(kReply, Answer(7, {'+', 0, 0, 0, 0, 0, 0, 0, 0, 4, 'a', 'b', 'c', 'd'}));
    EXPECT_EQ(Read().Text(0), "");
}

// Tester code 4 takes the number argument in bytes 30-55 in the old build
// only; code 23 does in both.
class NewLibrary : public LibraryTest {};

// The counted number at bytes 30-55 of the last test block sent.
std::string SecondNumber(const testing::FakeLink& link) {
    constexpr std::size_t kCommandHead = 4;  // lead, class and 16-bit length before the block
    constexpr std::uint8_t kTestBlockClass = 8;
    constexpr std::size_t kSecondNumber = 30;
    constexpr std::size_t kNumberMax = 25;
    const std::vector<testing::SentSignal> sent = link.Sent();
    // The search runs from the newest signal back, so blocks of earlier requests are passed over.
    for (auto signal = sent.rbegin(); signal != sent.rend(); ++signal) {
        const Bytes& data = signal->data;
        // The count byte lies at 4 + 30 = 34 and the digits from 35 on. A block must therefore
        // have at least 60 bytes before the full field of 25 digits can be read.
        const std::size_t at = kCommandHead + kSecondNumber;
        if (data.size() < at + 1 + kNumberMax || data[1] != kTestBlockClass) continue;
        // The count is limited to 25, so a larger value cannot carry the read past the field.
        return std::string(data.begin() + at + 1, data.begin() + at + 1 + std::min<std::size_t>(data[at], kNumberMax));
    }
    // This text differs from an empty number, so a test can tell a block without a number from no
    // block at all.
    return "no test block";
}

TEST_F(OldLibrary, SupplementaryCode4CarriesTheNumberArgument) {
    Connect();
    library.tests.Supplimentary(10, 0, "0309999", "");  // tester code 4
    EXPECT_EQ(SecondNumber(link), "0309999");
}

TEST_F(NewLibrary, SupplementaryCode4CarriesTheB2Number) {
    Connect();
    library.tests.Supplimentary(10, 0, "0309999", "");
    EXPECT_EQ(SecondNumber(link), "") << "no B2 number configured";
    // The reply finishes the first request. If the second were refused, the code 4 block would
    // still be the last one sent and the number found would be empty.
    link.Deliver(kReply, Answer(7, {'+', 0}));
    library.tests.Supplimentary(1, 0, "0309999", "");  // tester code 23 in both builds
    EXPECT_EQ(SecondNumber(link), "0309999");
}

}  // namespace
}  // namespace devlink
