// The tester's side of the device-link protocol against raw PC commands on a
// pseudo-terminal: remote mode, configuration, stored tests, unasked
// signals, and the replies to each test block as the script sets them.
#include "testing/emulator/tester_emulator.h"

#include <gtest/gtest.h>

#include "testing/emulator/older_generation.h"
#include "testing/emulator/tests/pc_side.h"
#include "testing/clock/manual_clock.h"

namespace emulator::test {
namespace {

using namespace std::chrono_literals;

// SendTest always sends a block of this length, with zeros wherever a test sets no field.
constexpr std::size_t kBlockBytes = 187;
// Real time, also in the tests that run on the manual clock: how long a test listens before it
// takes silence for no reply.
constexpr int kQuietMs = 150;

// A reply with its head removed. In the numbered replies body[0] is the sequence of the command
// answered and body[1] the kind of reply, so offsets in the tests count from the sequence byte.
struct ReplyIn {
    std::uint8_t cls = 0;
    Bytes body;  // from the sequence byte (class 6: the version byte alone)
};

// SetUp brings up a default emulator for each test; a test that needs other options calls Begin
// again, which replaces both ends.
class TesterTest : public ::testing::Test {
protected:
    void SetUp() override { Begin(TesterOptions{}); }

    // Leaves the link up with the clock and identification signals already read, so the next
    // signal belongs to the test. A failed ASSERT in here returns from Begin only; a test that
    // called it would run on.
    void Begin(TesterOptions options) {
        pc.reset();
        tester = std::make_unique<TesterEmulator>(std::move(options));
        // The slave is open before the emulator starts, so the PC side is there for the first
        // SABME that Establish waits for.
        pc = std::make_unique<PcSide>(tester->SlavePath());
        tester->Start();
        ASSERT_TRUE(pc->Establish());
        ASSERT_TRUE(pc->ReadSignal());  // clock
        auto id = pc->ReadSignal();
        ASSERT_TRUE(id);
        ASSERT_EQ((*id)[0], code::kIdentification);
    }

    // Frames a command as a zero, the class, the body length in little-endian order and the body.
    // A three-byte body such as {11, kList, 0} gets the length bytes 3, 0.
    void Send(std::uint8_t commandClass, const Bytes& body) {
        Bytes data{0, commandClass};
        PutLe16(data, static_cast<std::uint16_t>(body.size()));
        data.insert(data.end(), body.begin(), body.end());
        pc->SendSignal(code::kCommand, data);
    }

    void RemoteOn() {
        // Not sent through Send, because this command carries no length field. The version reply
        // is read here so that it cannot be mistaken for the reply to a later command.
        pc->SendSignal(code::kCommand, {0, cls::kRemoteOn, 1, 0});
        auto r = Next();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->cls, cls::kVersion);
    }

    // A test block of `type` with `fields` {offset, value} set.
    void SendTest(std::uint8_t seq, std::uint8_t type, std::vector<std::pair<std::size_t, std::uint8_t>> fields = {}) {
        Bytes block(kBlockBytes, 0);
        block[0] = seq;
        block[1] = type;
        // The fields go in last, by their offset in the whole block; offsets 0 and 1 hold the
        // sequence and type and would be overwritten.
        for (auto [at, v] : fields) block[at] = v;
        Send(cls::kTestBlock, block);
    }

    // The next reply signal; other signals are skipped.
    std::optional<ReplyIn> Next(int timeoutMs = 2000) {
        for (;;) {
            auto s = pc->ReadSignal(timeoutMs);
            if (!s) return std::nullopt;
            // Each skipped signal starts the timeout afresh, so the whole wait can exceed
            // timeoutMs.
            if ((*s)[0] != code::kReply) continue;
            const Bytes data(s->begin() + kTraceHeadBytes, s->end());
            // The checked at() makes a reply that is too short throw instead of being read past
            // its end.
            ReplyIn r{data.at(1), {}};
            // These two classes have one byte right after the class; the others have a two-byte
            // length there, then the body.
            if (r.cls == cls::kVersion || r.cls == cls::kRemoteEnded) {
                r.body = {data.at(2)};
            } else {
                EXPECT_EQ(GetLe16(data, 2), data.size() - 4) << "body length";
                r.body.assign(data.begin() + 4, data.end());
            }
            return r;
        }
    }

    platform::ManualClock clock;  // outlives the emulators that run on it
    std::unique_ptr<TesterEmulator> tester;
    // Members are destroyed in reverse order: the PC side first, then the emulator, then the
    // clock. Keep the declarations in this order.
    std::unique_ptr<PcSide> pc;
};

TEST_F(TesterTest, RemoteOnGetsTheScriptedVersionAndClassSevenEndsIt) {
    pc->SendSignal(code::kCommand, {0, cls::kRemoteOn, 1, 0});
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cls, cls::kVersion);
    EXPECT_EQ(r->body, Bytes{4});
    EXPECT_TRUE(tester->WaitForRemoteMode(true, 1s));
    EXPECT_EQ(tester->RemoteOption(), std::optional<std::uint8_t>(0));

    tester->EndRemoteMode();
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cls, cls::kRemoteEnded);
    EXPECT_FALSE(tester->RemoteMode());

    tester->UpdateScript([](TesterScript& s) { s.protocolVersion = 3; });
    pc->SendSignal(code::kCommand, {0, cls::kRemoteOn, 0});  // the older form
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, Bytes{3});
    // The older form has no option byte, which must stay distinct from the option 0 reported
    // above.
    EXPECT_EQ(tester->RemoteOption(), std::nullopt);
}

TEST_F(TesterTest, ConfigurationCommandsAreAnsweredUnderTheirSequence) {
    RemoteOn();
    struct Case {
        const char* name;
        Bytes body;
        Bytes reply;
    };
    // The first byte of a body is its sequence, which the reply repeats; sequence 0, sent before
    // any numbered command, gets kAnySequence. The order therefore matters for the first case.
    // Detection leaves the interface to the tester, which reports 1, while the set-up names
    // interface 2 and gets 2 back.
    const std::vector<Case> cases = {
        {"termination before any numbered command", {0, config::kTermination, 0, 1, 0},
         {kAnySequence, reply::kConfigured}},
        {"termination", {5, config::kTermination, 0, 1, 0}, {5, reply::kConfigured}},
        {"detection", {6, config::kSetupLine, 0, config::kDetectInterface, 0, 1, 0, 1, 0, 0, 0},
         {6, reply::kLineFound, 1, 7, 0, 1, 2, 0, 96, 0}},
        {"set-up", {7, config::kSetupLine, 0, 2, 1, 1, 0, 1, 1, 0, 0}, {7, reply::kLineFound, 2, 7, 0, 1, 2, 0, 96, 0}},
        {"break", {8, config::kBreak, 0}, {8, reply::kConfigured}},
    };
    for (const auto& c : cases) {
        Send(cls::kConfiguration, c.body);
        auto r = Next();
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->cls, cls::kTestReply) << c.name;
        EXPECT_EQ(r->body, c.reply) << c.name;
    }
    // The five cases and the remote-on command, which is recorded as well.
    EXPECT_EQ(tester->Commands().size(), 6u);
}

TEST_F(TesterTest, ScriptedFailuresAndSilence) {
    RemoteOn();
    tester->UpdateScript([](TesterScript& s) {
        s.configuration = Verdict::Fails(1);
        s.line.verdict = Verdict::NoAnswer();
    });
    Send(cls::kConfiguration, {9, config::kTermination, 0, 1, 0});
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, (Bytes{9, reply::kStatus, 1}));
    Send(cls::kConfiguration, {10, config::kSetupLine, 0, config::kDetectInterface, 0, 1, 0, 1, 0, 0, 0});
    EXPECT_FALSE(Next(kQuietMs));
    // Shows that the command did arrive, so the silence above is the scripted one and not a lost
    // frame.
    EXPECT_TRUE(tester->WaitForCommand([](const Command& c) { return c.Kind() == config::kSetupLine; }, 1s));
}

TEST_F(TesterTest, StoredTestsListUploadAndClear) {
    RemoteOn();
    Send(cls::kStoredTest, {11, stored::kList, 0});
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cls, cls::kStoredReply);
    // Three head bytes, then two entries of nine bytes, starting at 3 and 12. Each opens with its
    // index, 0 and 1 here.
    EXPECT_EQ(r->body, (Bytes{11, 1, 2, 0, 1, 0, 0, 26, 12, 16, 14, 5, 1, 2, 3, 0, 26, 12, 17, 8, 45}));

    Send(cls::kStoredTest, {12, stored::kUpload, 1});
    const auto protocol = SampleProtocol(2);
    for (std::size_t i = 0; i < protocol.size(); ++i) {
        // Read with ReadSignal because Next skips every signal that is not a reply, and
        // measurement data comes under codes of its own. The first block has its own code, the
        // later ones share another.
        auto chunk = pc->ReadSignal();
        ASSERT_TRUE(chunk);
        EXPECT_EQ(*chunk, MeasurementSignal(i == 0 ? code::kMeasureFirst : code::kMeasureNext, protocol[i]));
    }
    EXPECT_FALSE(Next(kQuietMs)) << "an upload has no list reply";

    Send(cls::kStoredTest, {13, stored::kClear, 0});
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cls, cls::kStoredReply);
    EXPECT_EQ(r->body[0], 13);
    // The list begins at 3, and the second byte of an entry is zero when the entry is free. Before
    // the clear it was 1.
    EXPECT_EQ(r->body[3 + 1], 0) << "entry 0 is free now";
}

TEST_F(TesterTest, IncomingCallAndCallNumbersDuringATest) {
    RemoteOn();
    IncomingCall call;
    call.calledSub = "12";
    tester->SendIncomingCall(call);
    auto r = Next();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->body.size(), 104u);
    EXPECT_EQ(r->body[0], 0) << "unsolicited";
    EXPECT_EQ(r->body[1], reply::kIncomingCall);
    // Numbers are stored as a length byte followed by the text: the calling number at 4, the
    // called one at 32 and its subaddress at 83, where "12" gives 2, '1'.
    EXPECT_EQ(r->body[4], call.calling.size());
    EXPECT_EQ(std::string(r->body.begin() + 5, r->body.begin() + 5 + call.calling.size()), call.calling);
    EXPECT_EQ(r->body[32], call.called.size());
    EXPECT_EQ(r->body[83], 2);
    EXPECT_EQ(r->body[84], '1');

    tester->UpdateScript([](TesterScript& s) { s.callNumbersDuringTest = CallNumbers{"111", std::nullopt, "333"}; });
    SendTest(20, test::kLayer2);
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body[0], 20);
    EXPECT_EQ(r->body[1], reply::kCallNumbers);
    // Three slots of 29 bytes start at 2, 31 and 60, each with a presence flag, a length and the
    // text. The missing second number leaves flag 0 at 31, and the third number's text starts at
    // 60 + 2 = 62.
    EXPECT_EQ(r->body[2], 1);
    EXPECT_EQ(r->body[3], 3);
    EXPECT_EQ(r->body[31], 0);
    EXPECT_EQ(r->body[60], 1);
    EXPECT_EQ(r->body[62], '3');
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body[1], reply::kLayer2) << "the test's own reply follows";
}

TEST_F(TesterTest, EachTestBlockGetsItsReply) {
    RemoteOn();
    tester->UpdateScript([](TesterScript& s) {
        // The key is byte 3 of the test block, as the key of byTesterCode below is byte 56. Kinds
        // and codes without an entry get the default result, which the cases also check.
        s.service.byKind[0xFF] = Verdict::Fails(34);
        s.supplementary.byTesterCode[21] = SupplementaryResult{{{'+', 0}}, "hello"};
        s.callForwarding.entries = {CallForwardEntry{1, 2, "123", "4567"}};
        s.callForwarding.status = 1;
    });
    struct Case {
        const char* name;
        std::uint8_t type;
        std::vector<std::pair<std::size_t, std::uint8_t>> fields;
        std::vector<Bytes> replies;  // bodies, each compared on its first bytes
    };
    const std::vector<Case> cases = {
        {"layer 1", test::kLayer1, {}, {{30, reply::kLayer1, 0, 0, '4', '0', ',', '1', '2', 0, '-', '1', ',', '5', '0'}}},
        {"layer 2", test::kLayer2, {}, {{31, reply::kLayer2, 1, 0}}},
        {"service passes", test::kService, {{3, 4}}, {{32, reply::kService, 0, 0}}},
        {"service of kind 16 fails", test::kService, {{3, 0xFF}}, {{33, reply::kService, 1, 34}}},
        {"supplementary code 3", test::kSupplementary, {{56, 3}},
         {{34, reply::kSupplementary, 0, '+', 0, '+', 0, '+', 0, '+', 0, 0}}},
        {"supplementary code 21", test::kSupplementary, {{56, 21}}, {{35, reply::kSupplementary, 0, '+', 0, 0}}},
        {"call forwarding", test::kCallForwardQuery, {},
         {{36, reply::kCallForwardEntry, 1, 2, 3, '1', '2', '3'}, {36, reply::kCallForwardEnd, 1, 0}}},
        {"erase", test::kCallForwardErase, {}, {{37, reply::kCallForwardEnd, 1, 0}}},
    };
    // Counts up by one per case and must match the first byte of the expected replies, so a case
    // put in the middle shifts the numbers of those after it.
    std::uint8_t seq = 30;
    for (const auto& c : cases) {
        SendTest(seq++, c.type, c.fields);
        for (const auto& expected : c.replies) {
            auto r = Next();
            ASSERT_TRUE(r) << c.name;
            // Guards the prefix comparison below, which would otherwise read past the end of a
            // short reply.
            ASSERT_GE(r->body.size(), expected.size()) << c.name;
            EXPECT_EQ(Bytes(r->body.begin(), r->body.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
                << c.name;
        }
    }
    // Asks for code 21 once more, because the loop compared only the first bytes and the scripted
    // text lies further on: its length at 34, the text from 35.
    SendTest(40, test::kSupplementary, {{56, 21}});
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body[34], 5);
    EXPECT_EQ(std::string(r->body.begin() + 35, r->body.begin() + 40), "hello");
}

TEST_F(TesterTest, TypeEightRunsUntilBrokenOrItsSetTime) {
    RemoteOn();
    // Data call: the call is up, the PC breaks, the final report follows.
    SendTest(50, test::kBitError, {{kSetMinutes, 1}});
    auto r = Next();
    ASSERT_TRUE(r);
    // Byte 2 tells an interim report (1) from the final one (0); bytes 3 and 4 hold the failure
    // class and cause, zero while all is well.
    EXPECT_EQ(Bytes(r->body.begin(), r->body.begin() + 5), (Bytes{50, reply::kBitError, 1, 0, 0}));
    EXPECT_FALSE(Next(kQuietMs)) << "runs until broken";
    // The break goes out under the sequence of the test it ends, and the final report carries that
    // sequence too.
    SendTest(50, test::kBreak);
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->body.begin(), r->body.begin() + 3), (Bytes{50, reply::kBitError, 0}));

    // Bit error test run to its set time of 00:15 after two interim reports.
    BitErrorReport at5{0, 5, 30, 12, 6, 150, 240, 10, 0, 0};
    tester->UpdateScript([&](TesterScript& s) {
        s.bitError.interim = {BitErrorReport{}, at5};
        s.bitError.runToSetTime = true;
    });
    SendTest(51, test::kBitError, {{kSetMinutes, 15}, {kSetHours, 0}});
    // The first interim report is only awaited; the second one brings the figures of at5.
    r = Next();
    ASSERT_TRUE(r);
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->body.begin() + 2, r->body.begin() + 8), (Bytes{1, 0, 0, 30, 5, 0}));
    EXPECT_EQ(r->body[16], 12);
    EXPECT_EQ(r->body[20], 6);
    EXPECT_EQ(GetLe16(r->body, 21), 150);
    EXPECT_EQ(GetLe16(r->body, 54), 240);
    EXPECT_EQ(GetLe16(r->body, 56), 10);
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->body.begin() + 2, r->body.begin() + 8), (Bytes{0, 0, 0, 0, 15, 0})) << "final at 00:15:00";

    // A failed call: one final report with its class and cause.
    tester->UpdateScript([](TesterScript& s) { s.bitError.verdict = Verdict::Fails(0x22); });
    SendTest(52, test::kBitError);
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->body.begin(), r->body.begin() + 5), (Bytes{52, reply::kBitError, 0, 1, 0x22}));
}

TEST_F(TesterTest, RepliesAndReportsComeAtTheirScriptedTimes) {
    TesterOptions options;
    // Scripted times now pass only when the test advances the clock. The link and the version
    // reply do not wait for it, as Begin and RemoteOn complete without an advance.
    options.link.clock = &clock;
    options.script.replyDelayMs = 500;
    options.script.bitError.reportIntervalMs = 1000;
    options.script.bitError.interim = {BitErrorReport{}, BitErrorReport{0, 1, 0}};
    options.script.bitError.runToSetTime = true;
    Begin(std::move(options));
    RemoteOn();

    SendTest(60, test::kLayer2);
    // The command must be in before the clock moves. Were the clock advanced first, the delay
    // would start after the advance and the reply would never fall due.
    ASSERT_TRUE(tester->WaitForCommand([](const Command& c) { return c.Sequence() == 60; }, 1s));
    EXPECT_FALSE(Next(kQuietMs));
    clock.Advance(500);
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body[0], 60);

    SendTest(61, test::kBitError, {{kSetMinutes, 2}});
    ASSERT_TRUE(tester->WaitForCommand([](const Command& c) { return c.Sequence() == 61; }, 1s));
    // The first report comes after the reply delay of 500 ms, the second one interval of 1000 ms
    // later, and the final one after another interval.
    const std::vector<std::pair<std::uint64_t, std::uint8_t>> steps = {{500, 1}, {1000, 1}, {1000, 0}};
    for (auto [advance, interim] : steps) {
        EXPECT_FALSE(Next(50)) << "nothing before its time";
        clock.Advance(advance);
        r = Next();
        ASSERT_TRUE(r) << "after " << advance;
        EXPECT_EQ(r->body[2], interim);
    }
    EXPECT_EQ(r->body[6], 2) << "final at the set time";

    // Broken after the first report: the second never comes.
    const auto arrived = [&](std::uint8_t type) {
        return tester->WaitForCommand([type](const Command& c) { return c.Sequence() == 62 && c.Kind() == type; }, 1s);
    };
    SendTest(62, test::kBitError, {{kSetMinutes, 2}});
    ASSERT_TRUE(arrived(test::kBitError));
    clock.Advance(500);
    ASSERT_TRUE(Next());
    SendTest(62, test::kBreak);
    ASSERT_TRUE(arrived(test::kBreak));
    // Enough for the reply delay of the break, but only half the interval to the second interim
    // report.
    clock.Advance(500);
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body[2], 0) << "the final report of the broken test";
    // Well past the times at which the remaining reports would have come.
    clock.Advance(3000);
    EXPECT_FALSE(Next(kQuietMs));
}

// As on a tester, a test's set time passes on the emulator's clock: the final
// report comes when it has passed, with the set time as its figures; a
// continuous test (00:00) runs until broken.
TEST_F(TesterTest, TheSetTimePassesOnTheEmulatorsClock) {
    TesterOptions options;
    options.link.clock = &clock;
    options.script.bitError.runToSetTime = true;
    options.script.bitError.setTimeOnClock = true;
    Begin(std::move(options));
    RemoteOn();
    // 62 minutes, or 3,720,000 ms. The test stops 1 ms short of it and then takes the last step,
    // so the final report is pinned to the exact millisecond.
    constexpr std::uint64_t kOneHourTwoMinutesMs = (60 + 2) * 60'000;
    SendTest(70, test::kBitError, {{kSetHours, 1}, {kSetMinutes, 2}});
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body[2], 1) << "the call is up";
    clock.Advance(kOneHourTwoMinutesMs - 1);
    EXPECT_FALSE(Next(kQuietMs)) << "nothing before the set time";
    clock.Advance(1);
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->body.begin(), r->body.begin() + 8), (Bytes{70, reply::kBitError, 0, 0, 0, 0, 2, 1}))
        << "final at 01:02:00";

    // No fields, so hours and minutes stay zero, which makes the test continuous. The advance
    // below is the one that ended the timed test.
    SendTest(71, test::kBitError);
    ASSERT_TRUE(Next());
    clock.Advance(kOneHourTwoMinutesMs);
    EXPECT_FALSE(Next(kQuietMs)) << "a continuous test runs until broken";
    SendTest(71, test::kBreak);
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->body.begin(), r->body.begin() + 3), (Bytes{71, reply::kBitError, 0}));
}

// A running test reports the time run so far, once a second, the figures of
// the last report kept; the final report alone says the whole set time.
TEST_F(TesterTest, ARunningTestReportsItsTimeEverySecond) {
    TesterOptions options;
    options.link.clock = &clock;
    options.script.bitError.runToSetTime = true;
    options.script.bitError.setTimeOnClock = true;
    options.script.bitError.elapsedEveryMs = 1000;
    options.script.bitError.interim = {BitErrorReport{.errors = 3}};
    Begin(std::move(options));
    RemoteOn();
    constexpr int kSetSeconds = 2 * 60;
    SendTest(72, test::kBitError, {{kSetMinutes, 2}});
    ASSERT_TRUE(Next()) << "the call is up";
    // Covers seconds 1 to 119; at second 120 the final report takes the place of an interim one.
    // Each report is read before the clock moves on.
    for (int second = 1; second < kSetSeconds; ++second) {
        clock.Advance(1000);
        const auto r = Next();
        ASSERT_TRUE(r) << "at second " << second;
        // Seconds come before minutes: second 75 is expected as 15, 1, 0.
        const Bytes expected{72, reply::kBitError, 1, 0, 0, static_cast<std::uint8_t>(second % 60),
                             static_cast<std::uint8_t>(second / 60), 0};
        ASSERT_EQ(Bytes(r->body.begin(), r->body.begin() + 8), expected) << "interim at second " << second;
        ASSERT_EQ(r->body[16], 3) << "the error count (uint32 at 16) of the last figures kept";
    }
    clock.Advance(1000);
    const auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->body.begin(), r->body.begin() + 8), (Bytes{72, reply::kBitError, 0, 0, 0, 0, 2, 0}))
        << "final at 00:02:00";
    clock.Advance(3000);
    EXPECT_FALSE(Next(kQuietMs)) << "nothing after the final report";
}

TEST_F(TesterTest, ALostLinkEndsRemoteMode) {
    RemoteOn();
    ASSERT_TRUE(tester->RemoteMode());
    pc->WriteFrame({x75::kPcCommand, x75::kDiscP});
    // Waited for, because WriteFrame returns before the emulator has handled the frame.
    EXPECT_TRUE(tester->WaitForRemoteMode(false, 1s));
}

TEST_F(TesterTest, TheOlderGenerationSpeaksVersion3AndUploadsTwoBlocksWithinItsFrames) {
    TesterOptions options;
    options.script = OlderGenerationScript();
    Begin(std::move(options));
    pc->SendSignal(code::kCommand, {0, cls::kRemoteOn, 0});
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, Bytes{3});

    Send(cls::kStoredTest, {12, stored::kUpload, 0});
    const auto protocol = OlderProtocol(1);
    // Pins the sample data itself, so that the upload below is known to cover a first and a
    // following block of different sizes.
    ASSERT_EQ(protocol.size(), 2u);
    EXPECT_EQ(protocol[0].size(), 300u);
    EXPECT_EQ(protocol[1].size(), 500u);
    for (std::size_t i = 0; i < protocol.size(); ++i) {
        auto chunk = pc->ReadSignal();
        ASSERT_TRUE(chunk);
        EXPECT_EQ(*chunk, MeasurementSignal(i == 0 ? code::kMeasureFirst : code::kMeasureNext, protocol[i]));
        // Checks the whole signal, not just the block inside it.
        EXPECT_TRUE(FitsOlderFrame(*chunk));
    }

    tester->SendReply(cls::kTestReply, ConnectionInfoText("0301234"));
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cls, cls::kTestReply);
    // The reply was not asked for, so its sequence byte is 0.
    EXPECT_EQ(r->body, (Bytes{0, 0x85, 2, '0', '3', '0', '1', '2', '3', '4'}));
}

}  // namespace
}  // namespace emulator::test
