/*
 * Drives a connection through a scripted link and checks both of its sides. Tests hand in signals
 * with link.Deliver, then read what went out from link.Sent or LastSent and what the owner was
 * told from events.Take. Ports are set before Open, because opening is what looks for the device.
 * Open leaves remote mode off, while OpenRemote gives a connection that already accepts remote
 * commands. The files object records protocol and trace storage calls, and home supplies real
 * folders, so file names and clean-up are checked on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "devlink/connection/wire.h"
#include "devlink/tests/connection_fixture.h"

namespace devlink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ConnectionTest;
using testing::IdentificationData;
using testing::KeptEvent;
using testing::kPort;
using testing::LinkStatusData;
using testing::Reply;
using testing::VersionReply;

// Signal code under which the tests deliver replies; commands leave under 0xFD. Byte 1 of a reply
// is its class, as in {0, 7} for class 7.
constexpr std::uint8_t kReply = 0xFC;

// Fills the parameters with one non-zero value, so that the last byte of a sent block shows
// whether real parameters or zeros reached the wire.
TestBlock Block(std::uint8_t type, std::uint8_t fill = 0xA5) {
    TestBlock block{};
    block.type = type;
    std::fill(std::begin(block.parameters), std::end(block.parameters), fill);
    return block;
}

// ---- finding the tester's port ----

TEST_F(ConnectionTest, TheDeviceListIsWalkedFromTheLastEntryAndARefusedDeviceTriesTheNextLower) {
    link.SetPorts({1, kPort, 5, kPort});
    link.RefusePort(99);
    auto comm = Open();
    EXPECT_EQ(comm->PortNumber(), kPort);
    EXPECT_EQ(link.createAttempts, (Bytes{kPort}));  // the last matching entry, taken at once
}

// Covers both ways to end without a device: no entry matches, or the match cannot be created. Open
// still returns an object, with port -1. Each result is a temporary destroyed at the end of its
// statement, so the destructors have already run when closed is checked.
TEST_F(ConnectionTest, APortThatIsNotListedOrCannotBeCreatedGivesNoDevice) {
    link.SetPorts({1, 2});
    EXPECT_EQ(Open()->PortNumber(), -1);
    link.SetPorts({kPort});
    link.RefusePort(kPort);
    EXPECT_EQ(Open()->PortNumber(), -1);
    EXPECT_TRUE(link.closed.empty());  // nothing to close without a device
}

TEST_F(ConnectionTest, TheOldLinkListsFourByteRecords) {
    // The record size must agree with the build passed to Open. kPort stands in the middle of the
    // list, so the walk has to step by four bytes to meet it.
    link.recordSize = 4;
    link.SetPorts({2, kPort, 7});
    EXPECT_EQ(Open(kPort, kOldBuild)->PortNumber(), kPort);
}

TEST_F(ConnectionTest, DestroyingTheConnectionClosesItsDevice) {
    link.SetPorts({kPort});
    auto comm = Open();
    comm.reset();
    EXPECT_EQ(link.closed, (std::vector<DeviceIdValue>{MakeDeviceId(kPort)}));
}

// ---- identification and remote mode ----

TEST_F(ConnectionTest, ATesterOfType3GetsItsIdentityTextAndRemoteOn) {
    link.SetPorts({kPort});
    auto comm = Open();
    // One identification has two effects: an event for the owner and a remote-on command for the
    // tester. Remote mode itself waits for the version reply.
    link.Deliver(PC_DEVICE_INFO_I, IdentificationData(3));
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, COMM_CONNECTION);
    EXPECT_EQ(got[0].kind, COMM_IDENTITY_TEXT);
    EXPECT_EQ(got[0].text, "T:3, SN:12345, HW:1.2.3.4, SW:2.7.11");
    ASSERT_EQ(link.Sent().size(), 1u);
    EXPECT_EQ(link.Sent()[0].code, 0xFD);
    EXPECT_EQ(link.Sent()[0].data, (Bytes{0, 0x86, 1, 0}));
}

TEST_F(ConnectionTest, TheOldBuildSendsTheShortRemoteOnAndNoIdentityText) {
    link.recordSize = 4;
    link.SetPorts({kPort});
    auto comm = Open(kPort, kOldBuild);
    link.Deliver(PC_DEVICE_INFO_I, IdentificationData(3));
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(LastSent(), (Bytes{0, 0x86, 0}));
    // The old build enters remote mode on version 3, which the default build rejects as
    // unsupported.
    link.Deliver(kReply, VersionReply(3));
    EXPECT_TRUE(comm->Remote());
}

TEST_F(ConnectionTest, AnotherDeviceTypeIsNeitherAnsweredNorTraced) {
    link.SetPorts({kPort});
    auto comm = Open();
    // The trace is opened first, so an empty record list shows that the signal was left out and
    // not that nothing was recording.
    ASSERT_EQ(comm->CreateTrace(home.Root().c_str()), 1);
    link.Deliver(PC_DEVICE_INFO_I, IdentificationData(2));
    EXPECT_TRUE(events.Take().empty());
    EXPECT_TRUE(link.Sent().empty());
    EXPECT_TRUE(files.traceRecords.empty());
}

// Six signals give four events, since only changes are reported. The second version reply finds
// remote mode already on and the second class 7 finds it already off. The third version reply
// turns it on again, and link status 2 ends it.
TEST_F(ConnectionTest, RemoteModeBeginsOnceOnVersion4AndEndsOnClass7OrALinkStatus) {
    link.SetPorts({kPort});
    auto comm = Open();
    link.Deliver(kReply, VersionReply(4));
    link.Deliver(kReply, VersionReply(4));
    link.Deliver(kReply, {0, 7});
    link.Deliver(kReply, {0, 7});
    link.Deliver(kReply, VersionReply(4));
    link.Deliver(PC_LINK_STATUS_I, LinkStatusData(2));
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, COMM_REMOTE_ESTABLISHED);
    EXPECT_EQ(got[1].kind, COMM_REMOTE_ENDED);
    EXPECT_EQ(got[2].kind, COMM_REMOTE_ESTABLISHED);
    EXPECT_EQ(got[3].kind, COMM_REMOTE_ENDED);
    EXPECT_FALSE(comm->Remote());
}

TEST_F(ConnectionTest, AnotherProtocolVersionIsReportedAndLeavesRemoteModeOff) {
    link.SetPorts({kPort});
    auto comm = Open();
    link.Deliver(kReply, VersionReply(3));
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, COMM_ERROR_TEXT);
    EXPECT_EQ(got[0].text, "supported [4] detected [3]");
    EXPECT_FALSE(comm->Remote());
    // The refused commands come first. A successful SetupTermination changes the state, and a
    // refusal after it could no longer be put down to missing remote mode.
    EXPECT_EQ(comm->SetupLine(LineSetup{}), 0);
    EXPECT_EQ(comm->StoredTestCommand(TrCommand{0, TR_LIST, 0}), 0);
    EXPECT_EQ(comm->SetupTermination(1, 0), 1);  // needs no remote mode
}

TEST_F(ConnectionTest, SignalsOfAnotherDeviceAndTooShortRepliesAreIgnored) {
    link.SetPorts({kPort});
    auto comm = Open();
    link.Deliver(kReply, VersionReply(4), MakeDeviceId(kPort + 1));
    link.Deliver(kReply, {0});
    EXPECT_TRUE(events.Take().empty());
    // Byte 2 of the id is not compared.
    link.Deliver(kReply, VersionReply(4), MakeDeviceId(kPort) | 0x00010000u);
    // Getting an event here also shows that the two ignored signals had not turned remote mode on,
    // because a repeated version reply reports nothing.
    EXPECT_EQ(events.Take().size(), 1u);
}

// ---- commands on the wire ----

TEST_F(ConnectionTest, EveryCommandHasItsEncoding) {
    auto comm = OpenRemote();
    // Runs one command and returns the data of the single signal it must send. The earlier sends
    // are cleared first, so set-up traffic is not counted. With nothing sent it returns empty
    // data, which fails the caller's comparison without reading sent[0].
    const auto sendsOf = [&](auto command) {
        link.ClearSent();
        command();
        const auto sent = link.Sent();
        EXPECT_EQ(sent.size(), 1u);
        for (const auto& s : sent) {
            EXPECT_EQ(s.code, 0xFD);
            EXPECT_EQ(s.id, MakeDeviceId(kPort));
        }
        return sent.empty() ? Bytes{} : sent[0].data;
    };

    LineSetup setup{128, 0, 1, 0, 1, 0, 0, 0};
    // The data is a zero, the command class, a length in two bytes with the low one first, and
    // then that many bytes, starting with the sequence number. Here the length 11 covers sequence
    // 1, the bytes 1 and 0, and the eight bytes of the setup.
    EXPECT_EQ(sendsOf([&] { EXPECT_EQ(comm->SetupLine(setup), 1); }),
              (Bytes{0, 9, 11, 0, 1, 1, 0, 128, 0, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(sendsOf([&] { EXPECT_EQ(comm->BreakConfiguration(), 1); }), (Bytes{0, 9, 3, 0, 1, 2, 0}));
    // Drops the pending command without waiting for a reply, so that the next one is accepted. It
    // does not restart the numbering: the stored test command below carries 2 and the test 3.
    comm->CleanUp();
    EXPECT_EQ(sendsOf([&] { EXPECT_EQ(comm->SetupTermination(1, 7), 1); }), (Bytes{0, 9, 5, 0, 1, 3, 0, 1, 7}));
    comm->CleanUp();
    // The 9 in the command does not reach the wire; the sequence number, 2, stands in its place.
    EXPECT_EQ(sendsOf([&] { EXPECT_EQ(comm->StoredTestCommand(TrCommand{9, TR_UPLOAD, 4}), 1); }),
              (Bytes{0, 10, 3, 0, 2, 2, 4}));
    comm->CleanUp();

    comm->CreateTest(Block(2, 0x11));
    // CreateTest has already taken number 3. StartTest and BreakTest both send that number, so
    // replies to either match the same test.
    EXPECT_EQ(sendsOf([&] { EXPECT_EQ(comm->StartTest(), 1); }), (Bytes{0, 8, 3, 0, 3, 2, 0x11}));
    EXPECT_EQ(sendsOf([&] { EXPECT_EQ(comm->BreakTest(), 1); }), (Bytes{0, 8, 3, 0, 3, 1, 0}));
}

// Each type has its own length, counted from the sequence byte. Type 7 sends 187 bytes, so the
// whole signal is 191 long and its length bytes are 187 and 0. Types without a length of their
// own, such as 0, 4 or 255, send the sequence byte alone.
TEST_F(ConnectionTest, TestBlocksSendTheirTypesLength) {
    auto comm = OpenRemote();
    struct Case {
        std::uint8_t type;
        std::size_t sent;
    };
    for (const Case c : {Case{1, 3}, {3, 3}, {6, 87}, {7, 187}, {8, 70}, {9, 28}, {10, 29}, {11, 29}, {12, 3},
                         {13, 3}, {14, 20}, {15, 46}, {16, 53}, {0, 1}, {4, 1}, {5, 1}, {17, 1}, {255, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The test from the previous round is still running; without this the next block could not
        // be started cleanly from idle.
        comm->CleanUp();
        link.ClearSent();
        comm->CreateTest(Block(c.type));
        ASSERT_EQ(comm->StartTest(), 1);
        const Bytes data = LastSent();
        // Must stop the test on a mismatch, since the checks below index into data. Even the
        // shortest case has five bytes, which makes data[4] valid, while data[5] needs more than
        // one block byte.
        ASSERT_EQ(data.size(), c.sent + 4);
        EXPECT_EQ(data[1], 8);
        EXPECT_EQ(data[2] | data[3] << 8, static_cast<int>(c.sent));
        EXPECT_EQ(data[4], comm->Sequence());  // the stored block's sequence byte
        if (c.sent > 1) {
            EXPECT_EQ(data[5], c.type);
        }
        // From the third block byte on, the end of the data is a parameter. In a shorter block the
        // last byte would be the sequence number or the type.
        if (c.sent > 2) {
            EXPECT_EQ(data.back(), 0xA5);
        }
    }
}

// 0 and 255 are left out of the cycle because replies use them specially: 0 marks an unsolicited
// reply and 255 is accepted for the running test. Each CreateTest takes a number, even when it
// replaces a block not yet started, so 254 calls from a fresh connection reach 254 and the next
// one wraps to 1.
TEST_F(ConnectionTest, SequenceNumbersRunFrom1To254) {
    EXPECT_EQ(wire::NextSequence(0), 1);
    EXPECT_EQ(wire::NextSequence(253), 254);
    EXPECT_EQ(wire::NextSequence(254), 1);
    EXPECT_EQ(wire::NextSequence(255), 1);
    auto comm = OpenRemote();
    for (int i = 0; i < 254; ++i) comm->CreateTest(Block(2));
    EXPECT_EQ(comm->Sequence(), 254);
    comm->CreateTest(Block(2));
    EXPECT_EQ(comm->Sequence(), 1);
}

TEST_F(ConnectionTest, CommandsInTheWrongStateSendNothing) {
    auto comm = OpenRemote();
    EXPECT_EQ(comm->StartTest(), 0);           // nothing stored
    EXPECT_EQ(comm->BreakTest(), 0);           // nothing running
    EXPECT_EQ(comm->BreakConfiguration(), 0);  // nothing configured
    comm->CreateTest(Block(2));
    comm->StartTest();
    // Forgets the start command, so that the one send counted below is the break.
    link.ClearSent();
    EXPECT_EQ(comm->SetupLine(LineSetup{}), 0);
    EXPECT_EQ(comm->SetupTermination(0, 0), 0);
    EXPECT_EQ(comm->StoredTestCommand(TrCommand{0, TR_LIST, 0}), 0);
    EXPECT_EQ(comm->BreakTest(), 1);
    EXPECT_EQ(comm->BreakTest(), 1);  // already sent: not sent again
    EXPECT_EQ(link.Sent().size(), 1u);
    EXPECT_EQ(comm->State(), TestState::BreakSent);
}

// The state moves only after the link has taken the command. A refused start therefore keeps the
// block stored and can be repeated, as the second StartTest does, and a refused break leaves the
// test running.
TEST_F(ConnectionTest, ACommandTheLinkDoesNotTakeFailsAndLeavesTheStateAsItWas) {
    auto comm = OpenRemote();
    link.SetSendResult(0);
    EXPECT_EQ(comm->SetupLine(LineSetup{}), 0);
    EXPECT_EQ(comm->State(), TestState::Idle);
    EXPECT_EQ(comm->SetupTermination(1, 0), 0);
    EXPECT_EQ(comm->StoredTestCommand(TrCommand{0, TR_LIST, 0}), 0);
    EXPECT_EQ(comm->State(), TestState::Idle);
    comm->CreateTest(Block(2));
    EXPECT_EQ(comm->StartTest(), 0);
    EXPECT_EQ(comm->State(), TestState::TestStored);
    link.SetSendResult(1);
    ASSERT_EQ(comm->StartTest(), 1);
    link.SetSendResult(0);
    EXPECT_EQ(comm->BreakTest(), 0);
    EXPECT_EQ(comm->State(), TestState::TestRunning);
}

// ---- reply routing ----

struct RouteCase {
    // Also becomes part of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    TestState state;
    std::uint8_t replyClass;
    // The negative values are markers that select a fixed number; they are not added to the
    // current one.
    std::int32_t sequenceOffset;  // 0 current, 1 another, -1 0xFF, -2 0 (unsolicited)
    std::uint8_t code;
    // Decides between interim and final for codes 8 and 16; the other rows leave it at 0.
    std::uint8_t byte2;
    std::int32_t event;  // -1: none
    TestState after;
};

// Found by the test framework through the argument's namespace. Without it a failing case would be
// printed as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class Routing : public ConnectionTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routing, RepliesAreSortedBySequenceAndTestState) {
    const RouteCase c = GetParam();
    auto comm = OpenRemote();
    // Leaves the connection idle with sequence 1. On a fresh connection the current number would
    // be 0, and the idle rows would then send unsolicited replies by accident.
    comm->CreateTest(Block(2));  // a sequence number in use
    comm->CleanUp();
    // Reaches the wanted state through the public commands alone. The assertion after the switch
    // stops a row whose set-up failed, so its result is not mistaken for a routing error.
    switch (c.state) {
    case TestState::StoredTestSent: comm->StoredTestCommand(TrCommand{0, TR_LIST, 0}); break;
    case TestState::ConfigurationSent: comm->SetupTermination(1, 0); break;
    case TestState::TestStored: comm->CreateTest(Block(8)); break;
    case TestState::TestRunning: comm->CreateTest(Block(8)), comm->StartTest(); break;
    case TestState::BreakSent: comm->CreateTest(Block(8)), comm->StartTest(), comm->BreakTest(); break;
    case TestState::Idle: break;
    }
    ASSERT_EQ(comm->State(), c.state);
    std::uint8_t sequence = comm->Sequence();
    if (c.sequenceOffset == 1) sequence = static_cast<std::uint8_t>(sequence + 1);
    if (c.sequenceOffset == -1) sequence = 0xFF;
    if (c.sequenceOffset == -2) sequence = 0;
    // The body handed to the owner starts at the sequence byte. The 0x42 behind the deciding bytes
    // shows that the rest arrives unchanged and in place.
    link.Deliver(kReply, Reply(c.replyClass, {sequence, c.code, c.byte2, 0x42}));
    const auto got = events.Take();
    if (c.event < 0) {
        EXPECT_TRUE(got.empty());
    } else {
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, c.event);
        EXPECT_EQ(got[0].body[0], sequence);
        EXPECT_EQ(got[0].body[1], c.code);
        EXPECT_EQ(got[0].body[3], 0x42);
    }
    EXPECT_EQ(comm->State(), c.after);
}

using S = TestState;
// The sequence is looked at first: 0 is unsolicited, and a number other than the current one or
// 0xFF is dropped. Code 14 then passes in idle and running states without changing them. Otherwise
// the class must fit what is awaited, 0x8A for stored tests and 0x88 for configurations and tests.
// During a test, code 8 with byte 2 at 1 and code 16 with 3 are interim and keep the state; 8 with
// 0, 16 with 4 and code 2 end it.
INSTANTIATE_TEST_SUITE_P(
    Table, Routing,
    ::testing::Values(
        RouteCase{"Unsolicited", S::Idle, 0x88, -2, 0x83, 0, COMM_UNSOLICITED, S::Idle},
        RouteCase{"OtherSequenceDropped", S::TestRunning, 0x88, 1, 2, 0, -1, S::TestRunning},
        RouteCase{"SequenceFFBelongsToTheTest", S::TestRunning, 0x88, -1, 2, 0, COMM_TEST_REPLY, S::Idle},
        RouteCase{"CallNumbersDuringATest", S::TestRunning, 0x88, 0, 0x84, 0, COMM_TEST_REPLY, S::TestRunning},
        RouteCase{"CallNumbersWhileIdleNotRouted", S::Idle, 0x88, 0, 0x84, 0, -1, S::Idle},
        RouteCase{"ForwardingEntryInAnyState", S::Idle, 0x88, 0, 14, 0, COMM_TEST_REPLY, S::Idle},
        RouteCase{"ForwardingEntryKeepsTheTest", S::TestRunning, 0x88, 0, 14, 0, COMM_TEST_REPLY, S::TestRunning},
        RouteCase{"StoredTestReply", S::StoredTestSent, 0x8A, 0, 1, 0, COMM_STORED_TESTS, S::Idle},
        RouteCase{"TestReplyWhileStoredTestAwaited", S::StoredTestSent, 0x88, 0, 1, 0, -1, S::StoredTestSent},
        RouteCase{"ConfigurationAcknowledged", S::ConfigurationSent, 0x88, 0, 0x81, 0, COMM_TEST_REPLY, S::Idle},
        RouteCase{"InterimReport", S::TestRunning, 0x88, 0, 8, 1, COMM_TEST_REPLY, S::TestRunning},
        RouteCase{"FinalReport", S::TestRunning, 0x88, 0, 8, 0, COMM_TEST_REPLY, S::Idle},
        RouteCase{"InterimCode16", S::BreakSent, 0x88, 0, 16, 3, COMM_TEST_REPLY, S::BreakSent},
        RouteCase{"FinalCode16", S::BreakSent, 0x88, 0, 16, 4, COMM_TEST_REPLY, S::Idle},
        RouteCase{"OtherCodeEndsTheTest", S::TestRunning, 0x88, 0, 2, 0, COMM_TEST_REPLY, S::Idle},
        RouteCase{"IdleNotRouted", S::Idle, 0x88, 0, 2, 0, -1, S::Idle},
        RouteCase{"StoredNotRouted", S::TestStored, 0x88, 0, 2, 0, -1, S::TestStored},
        RouteCase{"OtherClassNotRouted", S::TestRunning, 0x89, 0, 2, 0, -1, S::TestRunning}),
    [](const auto& routeCase) { return std::string(routeCase.param.name); });

TEST_F(ConnectionTest, RepliesOutsideRemoteModeAreNotRouted) {
    link.SetPorts({kPort});
    auto comm = Open();
    // The same sequence and code reach the owner as an unsolicited reply once remote mode is on,
    // so only the mode is at issue here.
    link.Deliver(kReply, Reply(0x88, {0, 0x83}));
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(ConnectionTest, AShortReplyReachesTheOwnerPaddedWithZeros) {
    auto comm = OpenRemote();
    comm->CreateTest(Block(2));
    comm->StartTest();
    // Sequence and code only: the bytes a decoder reads after them are zeros.
    link.Deliver(kReply, Reply(0x88, {comm->Sequence(), 2}));
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body[1], 2);
    for (std::size_t i = 2; i < got[0].body.size(); ++i) EXPECT_EQ(got[0].body[i], 0) << i;
}

// ---- measurement protocols ----

TEST_F(ConnectionTest, AProtocolInTwoChunksIsSavedToTheTargetAndEndsTheStoredTestCommand) {
    auto comm = OpenRemote();
    const std::string target = home.Root() + "/entry.VTM";
    ASSERT_EQ(comm->StoredTestCommand(TrCommand{0, TR_UPLOAD, 0}, target.c_str()), 1);
    // The first byte is the protocol version. This signal only opens the protocol; the owner hears
    // nothing until the second chunk completes it.
    link.Deliver(PC_MEASURE_PROTOCOL, {4, 0, 0, 0, 1, 2});
    EXPECT_TRUE(events.Take().empty());
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {1, 2, 3});
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, COMM_FILE_ENDED);
    EXPECT_EQ(got[0].text, target);
    EXPECT_EQ(got[0].saved, 1);
    // The leading Reset clears the storage before the header strings and chunks go in, and the
    // last one, after Save, leaves it empty for the next protocol.
    EXPECT_EQ(files.calls, (std::vector<std::string>{"Reset", "SetHeaderStrings", "AddFirstChunk", "AddChunk", "Save",
                                                     "Reset"}));
    EXPECT_EQ(files.chunks, (std::vector<Bytes>{{4, 0, 0, 0, 1, 2}, {1, 2, 3}}));
    // The finished protocol itself ends the stored test command; no class 0x8A reply is delivered.
    EXPECT_EQ(comm->State(), TestState::Idle);
}

TEST_F(ConnectionTest, AProtocolWithoutATargetGoesToANewFileInTheUsersScratchFolder) {
    auto comm = OpenRemote();
    clock.SetLocalTime({2026, 3, 7, 9, 5, 4, 0});
    link.Deliver(PC_MEASURE_PROTOCOL, {3, 0, 0, 0});
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {1});
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].saved, 1);
    // Dots in the folder path are escaped so that they match literally. The three digits after the
    // seconds stay open: both 26-03-07_09.05.04.000.VTM and the same name with .001 match.
    const std::regex name(std::regex_replace(home.Folder(), std::regex("[.]"), "\\.") +
                          R"(26-03-07_09\.05\.04\.\d{3}\.VTM)");
    EXPECT_TRUE(std::regex_match(got[0].text, name)) << got[0].text;
    EXPECT_TRUE(std::filesystem::exists(got[0].text));
    const auto mode = std::filesystem::status(home.Folder()).permissions();
    // Only the owner may enter the folder. Masking with perms::all keeps the nine permission bits
    // and drops set-id and sticky bits from the comparison.
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST_F(ConnectionTest, AProtocolOfAnUnknownVersionEndsAtOnceWithoutAFile) {
    auto comm = OpenRemote();
    comm->StoredTestCommand(TrCommand{0, TR_UPLOAD, 0});
    // Versions 3, 4 and 5 are accepted elsewhere in these tests; 6 is not. The end is reported on
    // the first chunk, so the stored test command does not stay pending.
    link.Deliver(PC_MEASURE_PROTOCOL, {6, 0, 0, 0});
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].saved, 0);
    // A result of 0 from rfind started at position 0 means that the text begins with the folder.
    EXPECT_EQ(got[0].text.rfind(home.Folder(), 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(got[0].text));  // the name names no file
    EXPECT_EQ(comm->State(), TestState::Idle);
}

TEST_F(ConnectionTest, AProtocolThatCannotBeSavedReportsWhy) {
    auto comm = OpenRemote();
    files.saveWorks = false;
    const std::string target = home.Root() + "/missing/x.VTM";
    comm->StoredTestCommand(TrCommand{0, TR_UPLOAD, 0}, target.c_str());
    link.Deliver(PC_MEASURE_PROTOCOL, {4, 0, 0, 0});
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {1});
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    // On a failed save the text is a message and not a path. An owner has to look at saved before
    // using the text as a file name.
    EXPECT_EQ(got[0].text, "<!> can't save vtm file '" + target + "'");
    EXPECT_EQ(got[0].saved, 0);
}

TEST_F(ConnectionTest, AVersion5ProtocolGoesToTheStructureFile) {
    auto comm = OpenRemote();
    const std::string target = home.Root() + "/v5.VTM";
    comm->StoredTestCommand(TrCommand{0, TR_UPLOAD, 0}, target.c_str());
    // The four head bytes and the two trailing bytes are cut off, so eight bytes leave {7, 7}. The
    // following chunk is stored whole.
    link.Deliver(PC_MEASURE_PROTOCOL, {5, 0, 0, 0, 7, 7, 9, 9});
    EXPECT_TRUE(events.Take().empty());
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {8, 0});
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].saved, 1);
    EXPECT_EQ(files.chunks, (std::vector<Bytes>{{7, 7}, {8, 0}}));  // the first chunk without its head and trail
    EXPECT_EQ(files.savedPaths, (std::vector<std::string>{target}));
}

TEST_F(ConnectionTest, AFurtherChunkWithoutAProtocolEndsWithoutAFile) {
    auto comm = OpenRemote();
    // With no protocol open there is nothing to add the chunk to, yet the owner still gets its end
    // event, with saved at 0.
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {1, 2});
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].saved, 0);
}

TEST_F(ConnectionTest, TwoProtocolsInARowAreBothSaved) {
    auto comm = OpenRemote();
    for (int i = 0; i < 2; ++i) {
        link.Deliver(PC_MEASURE_PROTOCOL, {4, 0, 0, 0});
        link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {1});
    }
    const auto got = events.Take();
    ASSERT_EQ(got.size(), 2u);
    // The protocols arrive back to back, so the names must differ even when the time to the second
    // is the same.
    EXPECT_NE(got[0].text, got[1].text);
    EXPECT_EQ(files.savedPaths.size(), 2u);
}

// ---- trace ----

TEST_F(ConnectionTest, ATraceStartsWithTheSavedIdentificationAndKeepsTheTestersSignals) {
    auto comm = OpenRemote();
    link.Deliver(PC_LINK_STATUS_I, LinkStatusData(1));
    // A 20-byte signal head followed by three data bytes. Byte 16 holds the signal code and byte
    // 18 the data length. It has to be in the link before CreateTrace, which writes it as the
    // first record.
    Bytes saved(20 + 3, 0);
    saved[16] = PC_DEVICE_INFO_I;
    saved[18] = 3;
    link.SetSavedSignal(saved);

    ASSERT_EQ(comm->CreateTrace(nullptr), 1);
    EXPECT_EQ(files.traceOpened.rfind(home.Folder() + "qdv", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(files.traceOpened));
    // The head holds the port in byte 1 and zero-terminated texts at offsets 4 and 32.
    EXPECT_EQ(files.traceHead[0], 0x11);
    EXPECT_EQ(files.traceHead[1], kPort);
    EXPECT_STREQ(reinterpret_cast<const char*>(files.traceHead.data() + 4), "COM 3");
    EXPECT_STREQ(reinterpret_cast<const char*>(files.traceHead.data() + 32), "0");
    EXPECT_EQ(comm->CreateTrace(nullptr), 0);  // one at a time

    link.Deliver(0x60, {1, 2, 3});
    link.Deliver(PC_LINK_STATUS_I, LinkStatusData(1));  // never traced
    link.Deliver(kReply, Reply(0x88, {0, 0x83}));        // not traced either
    // One record is the saved identification and the other is signal 0x60, the only one of the
    // three delivered signals that is kept.
    ASSERT_EQ(files.traceRecords.size(), 2u);
    EXPECT_EQ(files.traceRecords[0], saved);
    EXPECT_EQ(files.traceRecords[1][16], 0x60);

    // Copied before saving, so that the scratch file's removal can be checked after the trace has
    // closed.
    const std::string scratch = files.traceOpened;
    const std::string target = home.Root() + "/user.QDV";
    ASSERT_EQ(comm->SaveTrace(target.c_str()), 1);
    EXPECT_EQ(files.traceSavedAs, (std::vector<std::string>{target}));
    EXPECT_FALSE(files.traceOpen);
    EXPECT_FALSE(std::filesystem::exists(scratch));
}

TEST_F(ConnectionTest, ACancelledTraceLeavesNoFileAndSavingWithoutATraceFails) {
    auto comm = OpenRemote();
    ASSERT_EQ(comm->CreateTrace(home.Root().c_str()), 1);
    const std::string scratch = files.traceOpened;
    // A folder passed to CreateTrace replaces the user's scratch folder, and the file lies
    // directly in it.
    EXPECT_EQ(std::filesystem::path(scratch).parent_path(), std::filesystem::path(home.Root()));
    EXPECT_EQ(comm->CancelTrace(), 1);
    EXPECT_FALSE(std::filesystem::exists(scratch));
    EXPECT_EQ(comm->SaveTrace((home.Root() + "/x.QDV").c_str()), 0);
    // Tried while opening still works, so the failure comes from the missing folder. The next case
    // uses the usual folder and makes the opening itself fail.
    EXPECT_EQ(comm->CreateTrace((home.Root() + "/missing").c_str()), 0);
    files.traceOpenWorks = false;
    EXPECT_EQ(comm->CreateTrace(nullptr), 0);
}

}  // namespace
}  // namespace devlink
