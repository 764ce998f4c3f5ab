// Serial layer 3 over layer 2 and the tester-side peer: signal dispatch by
// code, the baud change procedure with its fallback, and the pacing that
// keeps callers from draining the message pool.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "x75port/l2/baud_rate_table.h"
#include "x75port/l3/tests/link_harness.h"

namespace x75::test {
namespace {

constexpr std::uint8_t kBaudChange = 0x34;
constexpr std::uint64_t kT200Ms = 1000;  // layer 2's T200 after construction

class Layer3Test : public ::testing::TestWithParam<Line> {
protected:
    LinkHarness link{GetParam()};

    void SetUp() override {
        link.Connect();
        ASSERT_EQ(link.stack.Layer3State(), CSerLayer3::kConnected);
        link.TakePcFrames();
        link.stack.ClearTraces();
    }
    void FromTester(const Bytes& signal) {
        link.peer.Queue(signal);
        link.Settle();
    }
};

TEST_P(Layer3Test, SignalsGoToTheDeviceByCode) {
    const Bytes trace = TraceSignal(0x60, {1, 2, 3});
    const Bytes sourceMap = TraceSignal(0xF6, {1, 7});  // not a map (first byte 1): delivered
    const Bytes meas{0xFD, 0, 2, 0, 0xAA, 0xBB};
    const Bytes measCf{0xFE, 0, 1, 0, 0xCC};
    for (const Bytes& s : {trace, sourceMap, meas, measCf}) FromTester(s);
    auto got = link.stack.TakeDelivered();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].signal, trace);
    EXPECT_FALSE(got[0].measurement);
    EXPECT_EQ(got[1].signal, sourceMap);
    EXPECT_FALSE(got[1].measurement);
    EXPECT_EQ(got[2].signal, meas);
    EXPECT_TRUE(got[2].measurement);
    EXPECT_EQ(got[3].signal, measCf);
    EXPECT_TRUE(got[3].measurement);
    EXPECT_EQ(link.stack.Traces(kTraceAlways), (std::vector<std::string>{"Measurement Protocol will sent to the PC"}));
}

TEST_P(Layer3Test, ASignalIsPassedWithTheSizeThatArrivedNotItsLengthField) {
    Bytes s = TraceSignal(0x60, Bytes(22, 0x11));
    s[2] = 40;  // says more than arrived
    FromTester(s);
    auto got = link.stack.TakeDelivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].signal.size(), s.size());
}

TEST_P(Layer3Test, ShortSignalsAndUnknownRowsAreDroppedWithATrace) {
    const Bytes cases[] = {
        {0x60, 0, 4, 0, 0xFF, 0xFF, 0xFF},       // trace kind without its whole tick
        {0xFD, 0, 0},                            // measurement without its length
        TraceSignal(kBaudChange, {0}),           // baud change without a row
        TraceSignal(kBaudChange, {0, 7}),        // row 7 does not exist
    };
    for (const Bytes& s : cases) FromTester(s);
    EXPECT_TRUE(link.stack.TakeDelivered().empty());
    EXPECT_EQ(link.stack.Traces(kTraceAlways).size(), 4u);
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kConnected);
    EXPECT_TRUE(link.TakePcFrames().size() <= 4u) << "acknowledgements only, no DISC";
    EXPECT_TRUE(link.stack.Bauds().empty());
}

TEST_P(Layer3Test, BaudChangeReleasesReconfiguresAndFallsBackWithoutSabme) {
    FromTester(TraceSignal(kBaudChange, {0, 0}));
    auto sent = link.TakePcFrames();
    EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{3, 0x53}), sent.end()) << "DISC to the tester";
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kReleased);
    EXPECT_EQ(link.stack.Bauds(), (std::vector<std::uint32_t>{57600}));
    EXPECT_EQ(link.stack.Layer2().t200, BaudRateTable[0].t200);
    EXPECT_EQ(link.stack.Layer2().ack_delay, BaudRateTable[0].ackDelayMs);
    EXPECT_TRUE(link.stack.TakeDelivered().empty()) << "the request is not delivered";
    link.RunFor(990);
    EXPECT_EQ(link.stack.Bauds().size(), 1u);
    link.RunFor(20);
    EXPECT_EQ(link.stack.Bauds(), (std::vector<std::uint32_t>{57600, 19200}));
    EXPECT_EQ(link.stack.Layer2().t200, BaudRateTable[kDefaultBaudRow].t200);
    EXPECT_EQ(link.stack.Traces(kTraceLinkEvents),
              (std::vector<std::string>{"Serial connection released!", "Change baudrate to 57600 !",
                                        "Change baudrate to 19200 !"}));
}

TEST_P(Layer3Test, BaudChangeKeepsTheNewRateWhenTheTesterComesBack) {
    FromTester(TraceSignal(kBaudChange, {0, 4}));
    EXPECT_EQ(link.stack.Layer2().t200, 2);
    EXPECT_EQ(link.stack.Layer2().ack_delay, 250);
    link.RunFor(500);
    link.Connect();
    link.RunFor(2000);
    EXPECT_EQ(link.stack.Bauds(), (std::vector<std::uint32_t>{9600}));
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kConnected);
    EXPECT_EQ(link.stack.Traces(kTraceLinkEvents).back(), "Serial connection established!");
}

// A fallback expiry that reaches layer 3 as the timer thread sends it.
void PostFallbackExpiry(TestStack& stack) {
    MessageBuffer* b = stack.GetBuffer(BufferUse::Reserved);
    ASSERT_NE(b, nullptr);
    b->code = MSG_EXPIRY;
    b->msgClass = kClassTimer;
    const ExpiryData expiry{CSerLayer3::kFallbackTimer, kSlotLayer3, CSerLayer3::kFallbackSeconds};
    std::memcpy(b->payload + kPayloadData, &expiry, sizeof expiry);
    b->length = static_cast<std::uint16_t>(kPayloadData + sizeof expiry);
    stack.Post(kSlotLayer3, b);
}

// The fallback timer's expiry by layer 3's state. In state 2 it was already
// on its way when the link came up: it is dropped, not sent to the tester.
TEST_P(Layer3Test, FallbackExpiryByState) {
    struct Row {
        const char* name;
        std::optional<Bytes> fromTester;  // what brings layer 3 to its state
        std::uint8_t state;
        std::vector<std::uint32_t> bauds;
    };
    const Row rows[] = {
        {"connected", std::nullopt, CSerLayer3::kConnected, {}},
        {"released by a baud change", TraceSignal(kBaudChange, {0, 0}), CSerLayer3::kReleased, {57600, 19200}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkHarness fresh{GetParam()};
        fresh.Connect();
        if (row.fromTester) {
            fresh.peer.Queue(*row.fromTester);
            fresh.Settle();
        }
        ASSERT_NO_FATAL_FAILURE(PostFallbackExpiry(fresh.stack));
        fresh.RunFor(LinkHarness::kStepMs);
        EXPECT_EQ(fresh.stack.Layer3State(), row.state);
        EXPECT_EQ(fresh.stack.Bauds(), row.bauds);
        EXPECT_TRUE(fresh.peer.Received().empty()) << "nothing reaches the tester";
    }
}

// However fast a caller sends into a deaf tester, the pool keeps room for
// what the tester sends, and every accepted signal arrives later.
TEST_P(Layer3Test, CallersCannotDrainThePool) {
    link.peer.SetSilent(true);
    int accepted = 0;
    while (link.stack.SubmitSignal(0xFD, Bytes(100, 0x33)) == 1) ++accepted;
    EXPECT_GT(accepted, BaudRateTable[kInitialLayer2Row].k);
    EXPECT_GT(link.stack.FreeBufferCount(), CWin32Protos::kReservedBuffers);
    link.peer.SetSilent(false);
    link.peer.Queue(TraceSignal(0x60, {5}));
    ASSERT_TRUE(link.RunUntil([&] { return link.peer.Received().size() == static_cast<std::size_t>(accepted); }));
    EXPECT_EQ(link.stack.TakeDelivered().size(), 1u);
    EXPECT_EQ(link.stack.SubmitSignal(0xFD, Bytes(100, 0x33)), 1);
}

// The line is gone: layer 3 leaves the link at once, and nothing falls back
// to another rate on it; layer 2 gives up its DISC and falls quiet.
TEST_P(Layer3Test, ALostLineEndsTheLinkAtOnceWithoutAFallback) {
    link.peer.SetSilent(true);  // nothing comes over a line that is gone
    EXPECT_EQ(link.stack.SubmitSignal(0xFD, Bytes(10, 1)), 1) << "a signal on its way";
    link.stack.LineLost();
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kReleased);
    EXPECT_EQ(link.stack.Releases(), 1);
    EXPECT_EQ(link.stack.SubmitSignal(0xFD, Bytes(10, 1)), 0);
    EXPECT_EQ(link.stack.Traces(kTraceLinkEvents), std::vector<std::string>{"Serial connection released!"});
    link.stack.LineLost();
    EXPECT_EQ(link.stack.Releases(), 1) << "once";

    link.RunFor((L2_N200 + 2) * kT200Ms);
    EXPECT_EQ(link.stack.Layer2().state, L2_RELEASED);
    link.TakePcFrames();
    link.RunFor(CSerLayer3::kFallbackSeconds * 1000 + 3 * kT200Ms);
    EXPECT_TRUE(link.TakePcFrames().empty()) << "no polls, no SABME, no DISC any more";
    EXPECT_TRUE(link.stack.Bauds().empty());
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kReleased);
    EXPECT_EQ(link.stack.Traces(kTraceLinkEvents).size(), 1u);
}

TEST_P(Layer3Test, OversizedSignalIsRefused) {
    EXPECT_EQ(link.stack.SubmitSignal(0xFD, Bytes(kNewBuild.maxSendData + 1)), 0);
    EXPECT_EQ(link.stack.SubmitSignal(0xFD, Bytes(kNewBuild.maxSendData)), 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, Layer3Test, ::testing::ValuesIn(Lines()), LineName);

}  // namespace
}  // namespace x75::test
