// Layers 2 and 3 against the tester-side peer over a byte stream in memory.
// Seeded, so every run sees the same losses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "x75port/l2/baud_rate_table.h"
#include "x75port/l3/tests/link_harness.h"

namespace x75::test {
namespace {

using peer::X75Peer;

constexpr std::uint8_t kPcSignal = 0xFD;      // a command to the tester
constexpr std::uint8_t kTesterSignal = 0x60;  // an ordinary trace-kind signal
constexpr std::uint32_t kT200Ms = 1000;       // row 5, layer 2's values after construction
constexpr std::uint32_t kT203Ms = 10'000;

bool IsIFrame(std::span<const std::uint8_t> f) { return f.size() >= 3 && (f[1] & 1) == 0; }
bool IsSabme(const Bytes& f) { return f.size() == 2 && (f[1] & ~0x10) == 0x6F; }

// Every scenario over each line and both builds.
struct Setting {
    Line line;
    const Profile* profile;
};

class LinkScenario : public ::testing::TestWithParam<Setting> {
protected:
    const Profile& profile = *GetParam().profile;
    LinkHarness link{GetParam().line, profile};

    void Up() {
        link.Connect();
        ASSERT_EQ(link.peer.State(), X75Peer::Link::Up);
        ASSERT_EQ(link.stack.Layer3State(), CSerLayer3::kConnected);
        link.TakePcFrames();
    }
    // Submits as the caller does, stepping time while layer 3 refuses.
    void Submit(const Bytes& data, std::uint8_t code = kPcSignal) {
        ASSERT_TRUE(link.RunUntil([&] { return link.stack.SubmitSignal(code, data) == 1; }, 30'000))
            << "L3 S" << int(link.stack.Layer3State()) << " L2 S" << int(link.stack.Layer2().state) << " free "
            << link.stack.FreeBufferCount() << " V(S) " << int(link.stack.Layer2().vs) << " V(A) " << int(link.stack.Layer2().va)
            << " I queue " << queue_count(&link.stack.Layer2().i_queue) << " unacked " << queue_count(&link.stack.Layer2().unacked_queue);
        link.Settle();
    }
    std::vector<Bytes> Delivered() {
        std::vector<Bytes> out;
        for (auto& d : link.stack.TakeDelivered()) out.push_back(d.signal);
        return out;
    }
};

TEST_P(LinkScenario, TesterOpensTheLink) {
    link.Connect();
    EXPECT_EQ(link.TakePcFrames(), (std::vector<Bytes>{{1, 0x73}}));
    EXPECT_EQ(link.peer.State(), X75Peer::Link::Up);
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kConnected);
    EXPECT_EQ(link.stack.Traces(kTraceLinkEvents), (std::vector<std::string>{"Serial connection established!"}));
}

// 500 signals each way, random sizes up to the largest each side sends,
// about 5% of I frames lost (never two in a row), every one delivered once
// and in order, without a re-establishment.
TEST_P(LinkScenario, FiveHundredSignalsEachWayThroughIsolatedLosses) {
    std::mt19937 rng(4711);
    bool lostLast[2] = {false, false};
    link.peer.SetLossFilter([&](bool fromPeer, std::span<const std::uint8_t> f) {
        if (!IsIFrame(f)) return false;
        bool& last = lostLast[fromPeer];
        last = !last && std::uniform_int_distribution<int>(0, 99)(rng) < 5;
        return last;
    });
    Up();

    constexpr int kSignals = 500;
    // The tester's I frames may carry at most what the PC receives: the serial
    // length field (X.75 frame + check and end bytes) is limited.
    constexpr std::size_t kSerialTrailer = 2;
    const std::size_t testerMax =
        profile.maxFrameLength - kSerialTrailer - L2_I_HEADER_SIZE - CSerLayer3::kTraceSignalHeader;
    std::vector<Bytes> toTester, toPc;
    for (int i = 0; i < kSignals; ++i) {
        Bytes a(std::uniform_int_distribution<std::size_t>(0, profile.maxSendData - 1)(rng));
        Bytes b(std::uniform_int_distribution<std::size_t>(0, testerMax)(rng));
        if (i == 0) a.resize(profile.maxSendData - 1);  // with the index: the largest frame the PC sends (L = 2054 new)
        for (auto* v : {&a, &b}) std::generate(v->begin(), v->end(), [&] { return static_cast<std::uint8_t>(rng()); });
        a.insert(a.begin(), static_cast<std::uint8_t>(i));
        toTester.push_back(a);
        toPc.push_back(TraceSignal(kTesterSignal, b));
    }
    std::size_t maxOutstanding = 0;
    for (int i = 0; i < kSignals; ++i) {
        link.peer.Queue(toPc[i]);
        Submit(toTester[i]);
        const L2Context& l2 = link.stack.Layer2();
        maxOutstanding = std::max<std::size_t>(maxOutstanding, (l2.vs + L2_MODULUS - l2.va) % L2_MODULUS);
    }
    ASSERT_TRUE(link.RunUntil([&] {
        return link.peer.Received().size() >= kSignals && link.stack.Layer2().va == link.stack.Layer2().vs &&
               link.peer.Unacknowledged() == 0 && link.peer.Waiting() == 0;
    }));

    std::vector<Bytes> atTester;
    for (const Bytes& info : link.peer.Received()) {
        ASSERT_EQ(info[0], kPcSignal);
        atTester.emplace_back(info.begin() + 1, info.end());
    }
    EXPECT_EQ(atTester, toTester);
    EXPECT_EQ(Delivered(), toPc);
    const auto& c = link.peer.Counters();
    EXPECT_GT(c.lostIn, 10u);
    EXPECT_GT(c.lostOut, 10u);
    EXPECT_GT(c.rejReceived, 0u) << "the PC asked for lost frames again";
    EXPECT_GT(c.rejSent, 0u);
    EXPECT_GT(c.retransmitted, 0u);
    EXPECT_GT(c.pollsReceived + c.pollsSent, 0u) << "some losses were found by a timer";
    std::printf("lost %u+%u, REJ %u+%u, polls %u+%u, resent %u\n", c.lostIn, c.lostOut, c.rejReceived, c.rejSent,
                c.pollsReceived, c.pollsSent, c.retransmitted);
    EXPECT_EQ(c.resets, 0u);
    EXPECT_EQ(c.sabmeReceived, 0u) << "no re-establishment";
    EXPECT_LE(maxOutstanding, BaudRateTable[kInitialLayer2Row].k);
}

// With the tester deaf the PC sends exactly k frames, then polls; once the
// tester hears again, everything arrives in order.
TEST_P(LinkScenario, WindowOfKOutstandingFrames) {
    Up();
    link.peer.SetSilent(true);
    const std::size_t k = BaudRateTable[kInitialLayer2Row].k;
    for (std::size_t i = 0; i < k + 5; ++i) ASSERT_EQ(link.stack.SubmitSignal(kPcSignal, Bytes{static_cast<std::uint8_t>(i)}), 1);
    link.Settle();
    auto sent = link.TakePcFrames();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const Bytes& f) { return IsIFrame(f); }), static_cast<long>(k));
    link.peer.SetSilent(false);
    ASSERT_TRUE(link.RunUntil([&] { return link.peer.Received().size() == k + 5; }));
    for (std::size_t i = 0; i < k + 5; ++i) EXPECT_EQ(link.peer.Received()[i], (Bytes{kPcSignal, static_cast<std::uint8_t>(i)}));
    EXPECT_EQ(link.peer.Counters().sabmeReceived, 0u);
}

// Every frame lost for longer than the PC's retries: it re-establishes, the
// frames it had outstanding are dropped, and layer 3 tells the tester of the
// new link; later signals flow again.
TEST_P(LinkScenario, BurstOfLossesForcesReestablishment) {
    Up();
    bool burst = false;
    link.peer.SetLossFilter([&](bool, std::span<const std::uint8_t>) { return burst; });
    burst = true;
    for (std::uint8_t i = 0; i < 3; ++i) ASSERT_EQ(link.stack.SubmitSignal(kPcSignal, Bytes{i}), 1);
    link.Settle();
    ASSERT_TRUE(link.RunUntil([&] { return link.stack.Layer2().state == L2_AWAIT_ESTABLISH; }, 10 * kT200Ms));
    auto sent = link.TakePcFrames();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const Bytes& f) { return f == Bytes{3, 0x01, 0x01}; }), 3)
        << "three polls on T200 before the SABME";
    EXPECT_TRUE(IsSabme(sent.back()));
    burst = false;
    ASSERT_TRUE(link.RunUntil([&] { return link.stack.Layer2().state == L2_ESTABLISHED; }, 3 * kT200Ms));
    link.RunFor(kT200Ms);
    EXPECT_EQ(link.peer.Received(), (std::vector<Bytes>{{MSG_ESTABL_I}})) << "outstanding frames dropped, the tester told";
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kConnected);
    Submit(Bytes{9});
    EXPECT_EQ(link.peer.Received().back(), (Bytes{kPcSignal, 9}));
}

TEST_P(LinkScenario, RnrHoldsFramesUntilRr) {
    Up();
    link.peer.SetBusy(true);
    link.Settle();
    for (std::uint8_t i = 0; i < 4; ++i) ASSERT_EQ(link.stack.SubmitSignal(kPcSignal, Bytes{i}), 1);
    link.RunFor(500);
    EXPECT_TRUE(link.peer.Received().empty());
    EXPECT_EQ(link.peer.Counters().iWhileBusy, 0u) << "nothing sent into the RNR";
    link.peer.SetBusy(false);
    ASSERT_TRUE(link.RunUntil([&] { return link.peer.Received().size() == 4; }, 2000));
    for (std::uint8_t i = 0; i < 4; ++i) EXPECT_EQ(link.peer.Received()[i], (Bytes{kPcSignal, i}));
}

// A quiet tester: one poll on T203, three more on T200, then SABME; when
// nobody answers that either, the link is released and the port falls back
// to the default rate a second later.
TEST_P(LinkScenario, SilentTesterPolledThenReestablishedThenReleased) {
    Up();
    link.peer.SetSilent(true);
    link.RunFor(kT203Ms + 4 * kT200Ms + 20);
    auto sent = link.TakePcFrames();
    ASSERT_EQ(sent.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sent[i], (Bytes{3, 0x01, 0x01}));
    EXPECT_EQ(sent[4], (Bytes{3, 0x7F}));
    link.RunFor(4 * kT200Ms);
    EXPECT_EQ(link.TakePcFrames().size(), 3u) << "SABME four times in all";
    EXPECT_EQ(link.stack.Layer2().state, L2_RELEASED);
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kReleased);
    EXPECT_EQ(link.stack.Releases(), 1);
    EXPECT_TRUE(link.stack.Bauds().empty());
    link.RunFor(CSerLayer3::kFallbackSeconds * 1000);
    EXPECT_EQ(link.stack.Bauds(), (std::vector<std::uint32_t>{19200}));
}

TEST_P(LinkScenario, TesterReleasesWithDisc) {
    Up();
    link.stack.ClearTraces();
    link.peer.Disconnect();
    link.Settle();
    EXPECT_EQ(link.peer.State(), X75Peer::Link::Down);
    EXPECT_EQ(link.stack.Layer3State(), CSerLayer3::kReleased);
    EXPECT_EQ(link.stack.Releases(), 1);
    link.RunFor(1000);
    EXPECT_EQ(link.stack.Traces(kTraceLinkEvents),
              (std::vector<std::string>{"Serial connection released!", "Change baudrate to 19200 !"}));
    EXPECT_EQ(link.stack.Bauds(), (std::vector<std::uint32_t>{19200}));
    EXPECT_EQ(link.stack.SubmitSignal(kPcSignal, Bytes{1}), 0) << "no signals while released";
}

// Protocol errors from the tester make the PC re-establish; data flows after.
TEST_P(LinkScenario, ProtocolErrorsLeadToReestablishment) {
    struct Fault {
        const char* name;
        void (X75Peer::*inject)();
    };
    for (const Fault& fault : {Fault{"invalid N(R)", &X75Peer::SendInvalidNr}, Fault{"FRMR", &X75Peer::SendFrmr},
                               Fault{"DM F=0", &X75Peer::SendDmF0}}) {
        SCOPED_TRACE(fault.name);
        LinkHarness l{GetParam().line, profile};
        l.Connect();
        l.TakePcFrames();
        (l.peer.*fault.inject)();
        l.Settle();
        auto sent = l.TakePcFrames();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], (Bytes{3, 0x7F}));
        EXPECT_EQ(l.stack.Layer2().state, L2_ESTABLISHED) << "the tester's UA brought it back";
        EXPECT_EQ(l.peer.Counters().resets, 1u);
        ASSERT_EQ(l.stack.SubmitSignal(kPcSignal, Bytes{7}), 1);
        l.Settle();
        EXPECT_EQ(l.peer.Received().back(), (Bytes{kPcSignal, 7}));
    }
}

TEST_P(LinkScenario, OutOfSequenceFrameIsRejectedOnce) {
    Up();
    link.peer.SendOutOfSequence(TraceSignal(kTesterSignal, {1}));
    link.peer.SendOutOfSequence(TraceSignal(kTesterSignal, {2}));
    link.Settle();
    EXPECT_EQ(link.peer.Counters().rejReceived, 1u);
    EXPECT_TRUE(link.stack.TakeDelivered().empty());
    link.peer.Queue(TraceSignal(kTesterSignal, {3}));
    link.Settle();
    EXPECT_EQ(Delivered(), (std::vector<Bytes>{TraceSignal(kTesterSignal, {3})}));
}

std::vector<Setting> Settings() {
    std::vector<Setting> out;
    for (Line line : Lines()) {
        for (const Profile* p : {&kNewBuild, &kOldBuild}) out.push_back({line, p});
    }
    return out;
}

std::string SettingName(const ::testing::TestParamInfo<Setting>& p) {
    return LineName({p.param.line, p.index}) + (p.param.profile == &kOldBuild ? "_Old" : "_New");
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkScenario, ::testing::ValuesIn(Settings()), SettingName);

}  // namespace
}  // namespace x75::test
