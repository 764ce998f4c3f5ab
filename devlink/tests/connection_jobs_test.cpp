// The connection jobs on a fake link: what each export sends, and every
// record it or the tester's answer posts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devlink/connection/port_open_failure.h"
#include "devlink/core/location_code.h"
#include "devlink/tests/library_fixture.h"
#include "testing/pty/pty.h"

namespace devlink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::IdentificationData;
using testing::kPort;
using testing::LibraryTest;
using testing::LinkStatusData;
using testing::PostedMessage;
using testing::ReadBuffers;
using testing::Reply;
using testing::VersionReply;

constexpr std::uint8_t kReply = 0xFC;

// An export's own failure is coded as 1 in the low byte, the job in the next byte and a non-zero
// location above them. For job 4 the code 0x00120401 passes, while a plain 1 does not, because its
// job byte and location are both 0.
constexpr bool IsExportLocation(std::int32_t code, std::int32_t job) {
    return (code & 0xFF) == 1 && ((code >> 8) & 0xFF) == job && (code >> 16) != 0;
}

using ConnectionJobsTest = LibraryTest;

// ---- opening ----

TEST_F(ConnectionJobsTest, TheDllVersionIsAnsweredAtOnce) {
    library.jobs.RequestDLLVersion();
    EXPECT_EQ(Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 0, DVLC_DLL_VERSION}}));
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.Text(0), "V3.02");
    // With the slot held by another job the request is turned away, and the message carries 1
    // instead of 0.
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER1));
    library.jobs.RequestDLLVersion();  // takes the job slot for its short run
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 1, DVLC_DLL_VERSION}));
}

TEST_F(ConnectionJobsTest, OpeningEndsWhenTheTesterAcceptsRemoteMode) {
    link.SetPorts({kPort});
    library.jobs.RequestOpenCommport(kPort);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(api.CurrentJob(), DVLC_OPEN_COMM_PORT);
    link.Deliver(PC_DEVICE_INFO_I, IdentificationData(3));
    // The identification alone does not finish the opening; the job stays open until the version
    // reply has been accepted.
    EXPECT_TRUE(Messages().empty());
    link.Deliver(kReply, VersionReply(4));
    EXPECT_EQ(Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 0, DVLC_OPEN_COMM_PORT}}));
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.ErrorCodeA(), 0);
    EXPECT_EQ(r.Text(1), "T:3, SN:12345, HW:1.2.3.4, SW:2.7.11");
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

// The version is compared for equality with the supported 4, and the mismatch is reported in the
// record's text. The slot must be free afterwards so that the user can try again.
TEST_F(ConnectionJobsTest, AnotherProtocolVersionFailsTheOpening) {
    link.SetPorts({kPort});
    library.jobs.RequestOpenCommport(kPort);
    link.Deliver(PC_DEVICE_INFO_I, IdentificationData(3));
    link.Deliver(kReply, VersionReply(3));
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_EQ(r.Text(0), "supported [4] detected [3]");
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

// The link knows only port 1, so the open fails at once: the refusal is posted from within the
// call, and no handle may remain listed.
TEST_F(ConnectionJobsTest, NoTesterOnThePortIsRefused) {
    link.SetPorts({1});
    library.jobs.RequestOpenCommport(kPort);
    EXPECT_EQ(Messages(), (std::vector<PostedMessage>{{RESULT_MESSAGE, 1, DVLC_OPEN_COMM_PORT}}));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_EQ(library.handles.Count(), 0u);
}

// Each row maps the port to a device that fails in its own way, and the record must give the
// device path with the matching system text. A device that opens normally gets kPortOpensNow,
// since the cause then lies elsewhere than in the device.
TEST_F(ConnectionJobsTest, APortThatCannotBeOpenedNamesItsDeviceAndTheSystemsReason) {
    testing_pty::PortMapFolder map;
    testing_pty::PtyPair held, free;
    // The lock must stay held for the whole loop, or the busy row would find a device that opens.
    const testing_pty::LockHolder holder(held.SlavePath());
    ASSERT_TRUE(holder.Held());
    const std::string missing = (map.Path() / "no-such-device").string();
    const struct {
        const char* name;
        std::int32_t port;
        std::string device;  // what the port is mapped to
        std::string reason;
    } cases[] = {
        {"missing device", kPort, missing, "No such file or directory"},
        {"held by another program", kPort, held.SlavePath(), "Device or resource busy"},
        {"no terminal", kPort, "/dev/null", "Inappropriate ioctl for device"},
        {"device that opens", kPort, free.SlavePath(), kPortOpensNow},
        {"no port number", 0, "", kNoSuchPort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Port 0 has no device to map, so its expected path is empty.
        if (!c.device.empty()) map.Map(c.port, c.device);
        // The link offers port 1 only, so the open is refused in each row and the reason comes
        // from looking at the mapped device.
        link.SetPorts({1});
        library.jobs.RequestOpenCommport(c.port);
        EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 1, DVLC_OPEN_COMM_PORT}));
        const ReadBuffers r = Read();
        EXPECT_EQ(r.PassA(), 0);
        EXPECT_EQ(r.Text(0), c.reason);
        EXPECT_EQ(r.Path(), c.device);
        EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    }
}

// The refusal frees the job slot even though a different job held it, but the connection that was
// already open survives, which the handle count of 1 shows.
TEST_F(ConnectionJobsTest, OpeningTwiceIsRefusedAndDropsTheRunningJob) {
    Connect();
    ASSERT_TRUE(api.BeginJob(DVLC_LAYER1));
    library.jobs.RequestOpenCommport(kPort);
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 1, DVLC_OPEN_COMM_PORT}));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_EQ(library.handles.Count(), 1u);
}

TEST_F(ConnectionJobsTest, BreakDuringOpeningClosesTheConnection) {
    link.SetPorts({kPort});
    library.jobs.RequestOpenCommport(kPort);
    library.jobs.Break();
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 1);
    // The record passes and still has a location code: the break did its work, and the code says
    // where the opening was ended.
    EXPECT_TRUE(IsExportLocation(r.ErrorCodeA(), DVLC_BREAK));
    // The message repeats the record's error code in wParam, so both must be built from the same
    // value.
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, static_cast<std::uintptr_t>(r.ErrorCodeA()), 4}));
    EXPECT_FALSE(link.DeviceOpen());
    EXPECT_EQ(api.State().connection, nullptr);
    // With the connection gone, a new job is refused with a plain 1.
    library.jobs.DetectLine();
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 1, DVLC_DETECTED_LINE}));
}

// Losing remote mode is reported under DVLC_OPEN_COMM_PORT and not under the job that was running,
// so a caller waiting for line detection must watch for that message too.
TEST_F(ConnectionJobsTest, RemoteModeEndingEndsTheRunningJob) {
    Connect();
    library.jobs.DetectLine();
    link.Deliver(PC_LINK_STATUS_I, LinkStatusData(2));
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 0, DVLC_OPEN_COMM_PORT}));
    // The handle is still listed: the connection stays open and only its test state is reset.
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    // The connection was cleaned up: idle again.
    EXPECT_EQ(library.handles.Find(api.State().connection)->State(), TestState::Idle);
}

// Ending the session in the middle of a job closes the device, removes the handle and frees the
// slot, without waiting for the tester.
TEST_F(ConnectionJobsTest, EndTestThreadClosesTheConnection) {
    Connect();
    library.jobs.DetectLine();
    api.EndTestThread();
    EXPECT_FALSE(link.DeviceOpen());
    EXPECT_EQ(library.handles.Count(), 0u);
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    // The tester's answer can no longer arrive.
    EXPECT_FALSE(link.Deliver(kReply, Reply(0x88, {1, 0x82})));
}

// A minute of clock time neither frees the slot nor posts a message, so a waiting limit is up to
// the caller. Here EndTestThread is what releases the job.
TEST_F(ConnectionJobsTest, ATesterThatNeverAnswersKeepsTheJobUntilTheSessionEnds) {
    Connect();
    library.jobs.UploadTRL();
    EXPECT_EQ(api.CurrentJob(), DVLC_UPLOAD_TEST_RESULT_LIST);
    clock.Advance(60'000);  // the library keeps no time of its own
    EXPECT_EQ(api.CurrentJob(), DVLC_UPLOAD_TEST_RESULT_LIST);
    EXPECT_TRUE(QueueEmpty());
    api.EndTestThread();
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    EXPECT_FALSE(link.DeviceOpen());
}

// ---- configuration and line set-up ----

TEST_F(ConnectionJobsTest, ConfigurationSendsTheTerminationAndEndsOnItsAcknowledgement) {
    Connect();
    library.jobs.DetectLine();
    // Line detection has to finish before the next job can take the slot; it also uses up sequence
    // number 1.
    link.Deliver(kReply, Answer(0x82, {2, 8}));
    Read();
    // The expected frame has a four-byte head whose third byte, 5, counts the bytes after it; the
    // first of those is the sequence number. The three numbers given here are not in the frame.
    library.jobs.SetConfiguration("S", 0, "0301", "0302", "0303");
    // The termination repeats the current sequence number.
    EXPECT_EQ(link.Sent().back().data, (Bytes{0, 9, 5, 0, 1, 3, 0, 1, 0}));
    // The numbers stay in the library's state for later use: the first becomes b1Number, the third
    // speechNumber.
    EXPECT_EQ(api.State().b1Number, "0301");
    EXPECT_EQ(api.State().speechNumber, "0303");
    link.Deliver(kReply, Answer(0x81));
    EXPECT_EQ(Messages().back().lParam, DVLC_SET_CONFIGURATION);
    EXPECT_EQ(Read().PassA(), 1);
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

TEST_F(ConnectionJobsTest, DetectLineAsksForTheResistorOnlyAfterATerminatedConfiguration) {
    Connect();
    library.jobs.DetectLine();
    // Byte 7 is 128 for a detection, where SetupLine puts an interface code, and byte 12 holds the
    // resistor setting. Before any configuration that byte is 1.
    EXPECT_EQ(link.Sent().back().data, (Bytes{0, 9, 11, 0, 1, 1, 0, 128, 0, 1, 0, 1, 1, 0, 0}));
    link.Deliver(kReply, Answer(0x82, {2, 8}));
    // The tester answers with interface code 2 and the caller reads "6", the same pair as in the
    // SetupLine table of the next test.
    EXPECT_EQ(Read().Text(0), "6");

    // The 0 as second argument asks for a terminated configuration. The job must be acknowledged
    // and read before the next detection can show its effect in byte 12.
    library.jobs.SetConfiguration("S", 0, "", "", "");
    link.Deliver(kReply, Answer(0x81));
    Read();
    library.jobs.DetectLine();
    EXPECT_EQ(link.Sent().back().data[12], BRI_RESISTOR_ON);
}

// Line types 3 and 4 share interface code 4, so the code alone does not tell which of them was
// asked for. Type 2 is the one row with a resistor byte of 0.
TEST_F(ConnectionJobsTest, SetupLineMapsTheLineType) {
    Connect();
    struct Case {
        std::int32_t lineType;
        std::uint8_t interfaceCode;
        std::uint8_t resistor;
    };
    for (const Case c : {Case{1, 0, 1}, {2, 1, 0}, {3, 4, 1}, {4, 4, 1}, {5, 3, 1}, {6, 2, 1}}) {
        SCOPED_TRACE(c.lineType);
        library.jobs.SetupLine(c.lineType);
        const Bytes sent = link.Sent().back().data;
        EXPECT_EQ(sent[7], c.interfaceCode);
        EXPECT_EQ(sent[8], 1);  // mode TE_SIMULATION_PP
        EXPECT_EQ(sent[12], c.resistor);
        // The answer frees the job slot; without it the next round would be refused and the old
        // frame would be checked again.
        link.Deliver(kReply, Answer(0x82, {c.interfaceCode, 1}));
        EXPECT_EQ(Read().PassA(), 1);
    }
}

// The way a refusal is reported depends on the export and on the state. Without a connection
// SetupLine gives a location code and the others a plain 1; with a connection outside remote mode
// UploadTRL gives a location code as well, while DetectLine still gives 1.
TEST_F(ConnectionJobsTest, RefusedCommandsEndTheirJobsWithTheFailureTable) {
    // Without a connection.
    library.jobs.SetupLine(1);
    library.jobs.SetConfiguration("S", 0, "", "", "");
    library.jobs.UploadTRL();
    library.jobs.ClearTR("x");
    library.jobs.Break();
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 5u);
    // The messages come in call order, so index 0 belongs to SetupLine.
    EXPECT_TRUE(IsExportLocation(static_cast<std::int32_t>(messages[0].wParam), DVLC_SETUP_LINE));
    for (std::size_t i = 1; i < messages.size(); ++i) EXPECT_EQ(messages[i].wParam, 1u);

    // With a connection that is not in remote mode.
    link.SetPorts({kPort});
    library.jobs.RequestOpenCommport(kPort);
    library.jobs.Break();  // drops the connection again
    library.jobs.RequestOpenCommport(kPort);
    link.Deliver(kReply, VersionReply(4));
    link.Deliver(kReply, {0, 7});  // remote mode ended by the tester
    while (!QueueEmpty()) Read();
    // Messages keeps what was posted earlier even after Read has emptied the queue, so the new
    // ones start at this index.
    const std::size_t before = Messages().size();
    library.jobs.DetectLine();
    library.jobs.SetupLine(2);
    library.jobs.UploadTRL();
    messages = Messages();
    ASSERT_EQ(messages.size(), before + 3);
    EXPECT_EQ(messages[before], (PostedMessage{RESULT_MESSAGE, 1, DVLC_DETECTED_LINE}));
    EXPECT_TRUE(IsExportLocation(static_cast<std::int32_t>(messages[before + 1].wParam), DVLC_SETUP_LINE));
    EXPECT_TRUE(IsExportLocation(static_cast<std::int32_t>(messages[before + 2].wParam), DVLC_UPLOAD_TEST_RESULT_LIST));
    // A refused job must leave the slot free, or it would block the jobs after it.
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

TEST_F(ConnectionJobsTest, ACommandTheLinkDoesNotTakeEndsTheJobAtOnce) {
    Connect();
    // A send result of 0 means that the link did not take the frame, so no answer will come and
    // the job cannot wait for one.
    link.SetSendResult(0);
    library.jobs.SetConfiguration("S", 1, "", "", "");
    // The message carries 0 here although the job failed; the failure shows in the record's PassA.
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 0, DVLC_SET_CONFIGURATION}));
    library.jobs.SetupLine(1);
    EXPECT_EQ(Messages().back().lParam, DVLC_SETUP_LINE);
    EXPECT_EQ(Read().PassA(), 0);
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    // The connection is idle again: the next command goes out once the link takes it.
    link.SetSendResult(1);
    library.jobs.DetectLine();
    // This job is still running because its frame went out and now waits for the tester.
    EXPECT_EQ(api.CurrentJob(), DVLC_DETECTED_LINE);
}

// ---- break ----

TEST_F(ConnectionJobsTest, BreakDuringLineDetectionBreaksTheConfiguration) {
    Connect();
    library.jobs.DetectLine();
    library.jobs.Break();
    // The break repeats sequence number 1 of the detection it stops, with 2 in the place where the
    // detection had 1.
    EXPECT_EQ(link.Sent().back().data, (Bytes{0, 9, 3, 0, 1, 2, 0}));
    // The break takes over the slot from the detection, so the acknowledgement below ends the
    // break and no separate result for the detection is expected.
    EXPECT_EQ(api.CurrentJob(), DVLC_BREAK);
    link.Deliver(kReply, Answer(0x81));
    EXPECT_EQ(Read().PassA(), 1);
    EXPECT_EQ(Messages().back().lParam, DVLC_BREAK);
}

TEST_F(ConnectionJobsTest, BreakWithoutARunningTestIsRefusedByTheConnection) {
    Connect();
    library.jobs.Break();  // idle: refused by the job slot
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 1, DVLC_BREAK}));
    library.jobs.UploadTRL();
    // A list request is not a running test, so the connection has nothing to break off and the
    // refusal comes with a location code.
    library.jobs.Break();
    // Records come out in the order they were posted: first that of the idle Break, then that of
    // the Break during the list request.
    const ReadBuffers refused = Read();
    const ReadBuffers r = Read();
    EXPECT_EQ(refused.PassA(), 0);
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_TRUE(IsExportLocation(r.ErrorCodeA(), DVLC_BREAK));
    // Even a refused break gives up the job, so the late list below is posted under DVLC_NONE.
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
    // The list that comes afterwards was asked by no job.
    link.Deliver(kReply, Reply(0x8A, {api.State().connection->Sequence(), 1, 0}));
    EXPECT_EQ(Messages().back().lParam, DVLC_NONE);
}

// The first byte of the answer tells whether the call is up. {1, 0} makes the library send the
// release, a second {1, 0} changes nothing, and {0, 0} ends the job as passed.
TEST_F(ConnectionJobsTest, ADataCallIsReleasedWhenItIsUpAndPassesOnTheReleaseReport) {
    Connect();
    // What the data-call export does: store the block, start it, enter phase 1.
    ASSERT_TRUE(api.BeginJob(DVLC_DATA_CALL));
    TestBlock block{};
    block.type = 8;
    CDravikComm* comm = api.State().connection;
    comm->CreateTest(block);
    ASSERT_EQ(comm->StartTest(), 1);
    api.State().dataCallPhase = DataCallPhase::Running;

    link.Deliver(kReply, Answer(8, {1, 0}));  // the call is up (interim)
    // The interim report must not end the job; a message for the data call at this point would be
    // too early.
    EXPECT_TRUE(Messages().empty() || Messages().back().lParam != DVLC_DATA_CALL);
    // The release goes out without any call from the test. It carries the block's type 8, the
    // current sequence number and the break code 1.
    EXPECT_EQ(link.Sent().back().data, (Bytes{0, 8, 3, 0, comm->Sequence(), 1, 0}));
    // The phase records that the release was sent, which separates the next report of a call that
    // is still up from the first one.
    EXPECT_EQ(api.State().dataCallPhase, DataCallPhase::BreakingOff);
    link.Deliver(kReply, Answer(8, {1, 0}));  // still releasing
    link.Deliver(kReply, Answer(8, {0, 0}));
    EXPECT_EQ(Read().PassA(), 1);
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

// Here the call never comes up: the first byte is 0 and error bytes follow.
TEST_F(ConnectionJobsTest, ADataCallThatFailsReportsTheTestersError) {
    Connect();
    ASSERT_TRUE(api.BeginJob(DVLC_DATA_CALL));
    TestBlock block{};
    block.type = 8;
    api.State().connection->CreateTest(block);
    api.State().connection->StartTest();
    api.State().dataCallPhase = DataCallPhase::Running;
    link.Deliver(kReply, Answer(8, {0, 0x12, 0x34}));
    const ReadBuffers r = Read();
    // PassA is 2 and not 0, so a caller that tests for non-zero would take this failure for a
    // pass.
    EXPECT_EQ(r.PassA(), 2);
    // Only the second error byte, 0x34, goes into the error code; the text holds both.
    EXPECT_EQ(r.ErrorCodeA(), 0x34);
    EXPECT_EQ(r.Text(0), "BERT error[0x12:0x34]");
}

// ---- stored tests ----

Bytes ListBody(std::uint8_t sequence) {
    // After the sequence number, a 1 and the count 2 come nine bytes per entry. In the first, 0 is
    // the index shown as 01, 1 means USED, 3 is shown as [03], and after a 0 come year, month,
    // day, hour and minute. The second has index 1 and 0 for FREE.
    return {sequence, 1, 2, 0, 1, 3, 0, 26, 12, 17, 14, 5, 1, 0, 4, 0, 26, 12, 18, 9, 30};
}
// The jobs look up an entry by this exact text, so the number of blanks matters.
constexpr const char* kFirstEntry = "01 - USED    - Last Save [03] 17.12.26 14h 05m";
constexpr const char* kSecondEntry = "02 - FREE    - Last Save [04] 18.12.26 09h 30m";

TEST_F(ConnectionJobsTest, TheStoredTestListAndAnUploadIntoAFile) {
    Connect();
    library.jobs.UploadTRL();
    EXPECT_EQ(link.Sent().back().data, (Bytes{0, 10, 3, 0, 1, 1, 0}));
    link.Deliver(kReply, Reply(0x8A, ListBody(1)));
    ReadBuffers r = Read();
    EXPECT_EQ(r.Text(0), kFirstEntry);
    EXPECT_EQ(r.Text(1), kSecondEntry);

    const std::string target = home.Root() + "/" + "entry.VTM";
    library.jobs.UploadTR(kSecondEntry, target.c_str());
    // The sequence number has moved on to 2. The next 2 asks for an upload, where the list request
    // had 1, and the last byte is the entry's index: the text begins with 02, the frame carries 1.
    EXPECT_EQ(link.Sent().back().data, (Bytes{0, 10, 3, 0, 2, 2, 1}));
    // The target has to be kept, because the file is written only when the last piece has arrived.
    EXPECT_EQ(api.State().uploadTarget, target);
    link.Deliver(PC_MEASURE_PROTOCOL, {4, 0, 0, 0, 1});
    // This signal closes the upload even with a single byte of data; the signal before it only
    // adds to the protocol.
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {2});
    r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(std::string(r.path.data()), target);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 0, DVLC_UPLOADTR_TEST_RESULT}));
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

TEST_F(ConnectionJobsTest, AnUploadThatCannotBeSavedFails) {
    Connect();
    library.jobs.UploadTRL();
    link.Deliver(kReply, Reply(0x8A, ListBody(1)));
    Read();
    // The save is attempted after the last piece, so the transfer itself runs normally and the job
    // fails at its end.
    files.saveWorks = false;
    library.jobs.UploadTR(kFirstEntry, "/nowhere/x.VTM");
    link.Deliver(PC_MEASURE_PROTOCOL, {4, 0, 0, 0, 1});
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, {2});
    const ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 0);
    // On failure the path field holds a message with the target in it, so a caller must check
    // PassA before using it as a path.
    EXPECT_EQ(std::string(r.path.data()), "<!> can't save vtm file '/nowhere/x.VTM'");
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

TEST_F(ConnectionJobsTest, StoredTestJobsFailAtOnceForBadEntries) {
    Connect();
    library.jobs.UploadTRL();
    link.Deliver(kReply, Reply(0x8A, ListBody(1)));
    Read();
    // Only messages from this point on belong to the bad calls.
    const std::size_t before = Messages().size();
    std::string oneBlankLess = kFirstEntry;
    // Removes one of the repeated blanks, which is enough to make the text differ from the listed
    // entry.
    oneBlankLess.erase(oneBlankLess.find("  "), 1);
    library.jobs.UploadTR(oneBlankLess.c_str(), "/x.VTM");
    library.jobs.UploadTR(nullptr, "/x.VTM");
    library.jobs.UploadTR(kFirstEntry, nullptr);
    library.jobs.ClearTR(nullptr);
    // The list has two entries and neither has this text, so there is nothing to clear.
    library.jobs.ClearTR("03");
    const auto all = Messages();
    const std::vector<PostedMessage> messages(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    ASSERT_EQ(messages.size(), 5u);
    // The job byte is compared with the message's own lParam, so upload and clear failures must
    // each name their own job.
    for (const auto& m : messages) EXPECT_TRUE(IsExportLocation(static_cast<std::int32_t>(m.wParam), m.lParam));
    // Each refusal also leaves a record to read, not just a message.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Read().PassA(), 0);
    EXPECT_EQ(api.CurrentJob(), DVLC_NONE);
}

TEST_F(ConnectionJobsTest, ClearingATestEndsWithTheNewList) {
    Connect();
    library.jobs.UploadTRL();
    link.Deliver(kReply, Reply(0x8A, ListBody(1)));
    Read();
    library.jobs.ClearTR(kFirstEntry);
    // The 3 asks for clearing, and the final 0 is the index of the first entry.
    EXPECT_EQ(link.Sent().back().data, (Bytes{0, 10, 3, 0, 2, 3, 0}));
    // The tester confirms with a fresh list under sequence number 2, that of the clear command,
    // and this list ends the job.
    link.Deliver(kReply, Reply(0x8A, ListBody(2)));
    EXPECT_EQ(Read().PassA(), 1);
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 0, DVLC_CLEAR_TEST_RESULT}));
}

// ---- trace ----

TEST_F(ConnectionJobsTest, TracingRunsBesideOtherJobs) {
    Connect();
    library.jobs.TraceOff();  // nothing to save
    ReadBuffers r = Read();
    EXPECT_EQ(r.PassA(), 0);
    EXPECT_TRUE(IsExportLocation(r.ErrorCodeA(), DVLC_TRACE_OFF));

    library.jobs.DetectLine();
    const std::string target = home.Root() + "/trace.QDV";
    library.jobs.TraceOn(target.c_str());
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 0, DVLC_TRACE_ON}));
    r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(r.ErrorCodeA(), 0);
    EXPECT_EQ(api.CurrentJob(), DVLC_DETECTED_LINE);  // the running job goes on
    link.Deliver(0x60, {1});
    library.jobs.TraceOff();
    // The detection has still not been answered, so this record can only come from the trace.
    r = Read();
    EXPECT_EQ(r.PassA(), 1);
    EXPECT_EQ(std::string(r.path.data()), target);
    EXPECT_EQ(files.traceSavedAs, (std::vector<std::string>{target}));
    // Just the signal delivered between TraceOn and TraceOff is recorded; the connection's earlier
    // traffic is not.
    EXPECT_EQ(files.traceRecords.size(), 1u);
}

TEST_F(ConnectionJobsTest, TracingWithoutAConnectionFails) {
    library.jobs.TraceOn("/x.QDV");
    // wParam is 0 as for a trace that starts, so the failure can be seen only in the record, which
    // holds the location code.
    EXPECT_EQ(Messages().back(), (PostedMessage{RESULT_MESSAGE, 0, DVLC_TRACE_ON}));
    EXPECT_TRUE(IsExportLocation(Read().ErrorCodeA(), DVLC_TRACE_ON));
    library.jobs.TraceOff();
    EXPECT_EQ(Read().PassA(), 0);
}

// ---- the handle functions ----

TEST(HandleFunctions, VersionComparesAtMostCountBytes) {
    EXPECT_EQ(CKelmorDevlink::Version(4, "1.00"), 0);
    // With a count of 3 the comparison stops before the x.
    EXPECT_EQ(CKelmorDevlink::Version(3, "1.0x"), 0);
    EXPECT_NE(CKelmorDevlink::Version(4, "1.01"), 0);
    // Compared as unsigned, 0xFF is above '0'. As a signed char it would be -1 and the result
    // would turn negative.
    EXPECT_GT(CKelmorDevlink::Version(4, "1.0\xff"), 0);  // unsigned bytes
    // 0 means a match, so an empty comparison or a null text must give something else.
    EXPECT_EQ(CKelmorDevlink::Version(0, "1.00"), -1);
    EXPECT_EQ(CKelmorDevlink::Version(4, nullptr), -1);
}

// CleanUp and SetupTermination answer 1 for a handle that is not listed, the other calls 0. A
// caller therefore cannot read one fixed value as failure for the whole set.
TEST_F(ConnectionJobsTest, NullAndUnlistedHandlesGetTheNullResults) {
    CKelmorDevlink& h = library.handles;
    // Its address is a valid pointer that was never opened, so a handle has to be looked up in the
    // list before anything is read through it.
    int local = 0;
    for (const void* handle : {static_cast<const void*>(nullptr), static_cast<const void*>(&local)}) {
        const LineSetup setup{};
        const TestBlock block{};
        const TrCommand command{};
        EXPECT_EQ(h.CleanUp(handle), 1);
        EXPECT_EQ(h.SetupTermination(handle, 1, 0), 1);
        EXPECT_EQ(h.SetupLine(handle, &setup), 0);
        EXPECT_EQ(h.BreakConfiguration(handle), 0);
        EXPECT_EQ(h.CreateTest(handle, &block), 0);
        EXPECT_EQ(h.StartTest(handle), 0);
        EXPECT_EQ(h.BreakTest(handle), 0);
        EXPECT_EQ(h.GetTestResult(handle), 0);
        EXPECT_EQ(h.QDVCreate(handle, nullptr), 0);
        EXPECT_EQ(h.QDVCancel(handle), 0);
        EXPECT_EQ(h.QDVSave(handle, "/x"), 0);
        EXPECT_EQ(h.StoredTest(handle, &command), 0);
        EXPECT_EQ(h.UploadTR(handle, &command, "/x"), 0);
        EXPECT_EQ(h.Close(handle), 0);
    }
}

TEST_F(ConnectionJobsTest, HandlesLiveFromOpenToClose) {
    link.SetPorts({kPort});
    // Port 4 is not on the link, so the open fails and must leave no handle behind.
    EXPECT_EQ(library.handles.Open(kPort + 1, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(library.handles.Count(), 0u);
    CDravikComm* comm = library.handles.Open(kPort, nullptr, 0, nullptr);
    ASSERT_NE(comm, nullptr);
    EXPECT_EQ(library.handles.Count(), 1u);
    // No test has been created yet, so there is no result to give.
    EXPECT_EQ(library.handles.GetTestResult(comm), 0);
    TestBlock block{};
    block.type = 2;
    EXPECT_EQ(library.handles.CreateTest(comm, &block), 1);
    // The test is left running on purpose, so that Close has something to break off.
    EXPECT_EQ(library.handles.StartTest(comm), 1);
    EXPECT_EQ(library.handles.Close(comm), 0);
    EXPECT_EQ(library.handles.Count(), 0u);
    // Byte 5 is the break code 1, the same as in the release frame of a data call.
    EXPECT_EQ(link.Sent().back().data[5], 1);  // the running test was broken off before the close
    EXPECT_FALSE(link.DeviceOpen());
    // The pointer no longer refers to a live connection, so Close may only compare it with the
    // list. The count below confirms that the link was closed once.
    EXPECT_EQ(library.handles.Close(comm), 0);  // a second close finds nothing
    EXPECT_EQ(link.closed.size(), 1u);
}

}  // namespace
}  // namespace devlink
