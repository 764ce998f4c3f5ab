// The message trace (level 8) of a scripted session against the tester-side
// peer, compared with a golden text file. The second control byte that the
// trace prints for U frames is whatever the buffer held: it is masked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "x75port/l2/baud_rate_table.h"
#include "x75port/l2/l2_frame_trace.h"
#include "x75port/l3/tests/link_harness.h"
#include "testing/clock/manual_clock.h"

namespace x75::test {
namespace {

std::string Masked(const std::vector<std::string>& lines) {
    static const std::regex uFrame(R"((CTRL: 0x[0-9A-F]{2}) 0x[0-9A-F]{2}( (SABME|DM|DISC|UA|FRMR) ))");
    std::string out;
    for (const std::string& line : lines) out += std::regex_replace(line, uFrame, "$1 0x--$2");
    return out;
}

class MessageTraceSession : public ::testing::TestWithParam<Line> {};

TEST_P(MessageTraceSession, ScriptedSessionMatchesTheGoldenFile) {
    LinkHarness link{GetParam()};
    link.Connect();                                                   // SABME, UA, ESTABL_I
    link.peer.Queue(TraceSignal(0x60, {1, 2}));                       // I frame, acknowledged after the delay
    link.Settle();
    link.RunFor(BaudRateTable[kInitialLayer2Row].ackDelayMs);
    ASSERT_EQ(link.stack.SubmitSignal(0xFD, Bytes{0, 0x86, 1, 0}), 1);  // the PC's I frame, acknowledged by RR
    link.Settle();
    link.peer.SendPoll();                                             // RR command P=1 answered with F=1
    link.Settle();
    link.peer.Queue(Bytes{0xFD, 0, 1, 0, 0x42});                      // a measurement signal
    link.Settle();
    link.RunFor(BaudRateTable[kInitialLayer2Row].ackDelayMs);
    link.RunFor(BaudRateTable[kInitialLayer2Row].t203 * 1000);        // T203: poll, the tester answers
    link.peer.Disconnect();                                           // DISC, UA, RELEAS_I
    link.Settle();
    link.RunFor(CSerLayer3::kFallbackSeconds * 1000);                 // back to the default row
    const std::string got = Masked(link.stack.Traces(kTraceMessages));

    const std::string path = std::string(LINTOR_L2_GOLDEN_DIR) + "/session_trace.txt";
    if (std::getenv("LINTOR_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << got;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str());
}

INSTANTIATE_TEST_SUITE_P(Lines, MessageTraceSession, ::testing::ValuesIn(Lines()), LineName);

// Each frame class decodes with its own text; the V() values are layer 2's.
TEST(MessageTrace, FrameDecodingTexts) {
    platform::ManualClock clock;
    TestStack stack(kNewBuild, clock);
    L2Context& l2 = stack.L2();
    l2.va = 1;
    l2.vr = 2;
    l2.vs = 3;
    struct Case {
        Bytes frame;
        const char* text;
    };
    const Case cases[] = {
        {{1, 0x7F}, "SABME P=1"},
        {{3, 0x0F}, "DM    F=0"},
        {{3, 0x53}, "DISC  P=1"},
        {{1, 0x73}, "UA    F=1"},
        {{3, 0x97}, "FRMR  F=1"},
        {{3, 0x01, 0x05}, "RR    P/F=1  N(R)=  2 "},
        {{3, 0x05, 0x04}, "RNR   P/F=0  N(R)=  2"},
        {{3, 0x09, 0xFF}, "REJ   P/F=1  N(R)=127"},
        {{1, 0x0A, 0x07, 0x60}, "I     P=1    N(R)=  3  N(S)=  5  V(A)=  1  V(R)=  2  V(S)=  3"},
        {{3, 0x0D, 0x00}, "FS_REESTABL"},
        {{5, 0x01, 0x00}, "FS_IGNORE"},
    };
    for (const Case& c : cases) {
        MessageBuffer* b = stack.GetBuffer();
        std::copy(c.frame.begin(), c.frame.end(), b->payload);
        b->length = static_cast<std::uint16_t>(c.frame.size());
        b->code = MSG_PDATA_I;
        b->destination = kSlotLayer2;
        TraceText text;
        FormatMessageTrace(*b, l2, CSerLayer3::kInitial, text);
        char ctrl2[8];
        std::snprintf(ctrl2, sizeof ctrl2, "0x%02X", c.frame.size() > 2 ? c.frame[2] : 0);
        const std::string want = "L2 rec: S4: PDATA_I: ADR: 0x" + std::string(1, "0123456789ABCDEF"[c.frame[0] >> 4]) +
                                 std::string(1, "0123456789ABCDEF"[c.frame[0] & 15]) + " CTRL: 0x" +
                                 std::string(1, "0123456789ABCDEF"[c.frame[1] >> 4]) +
                                 std::string(1, "0123456789ABCDEF"[c.frame[1] & 15]) + " " + ctrl2 + " " + c.text + "\n";
        EXPECT_EQ(std::string(text.c_str()), want);
        stack.FreeBuffer(b);
    }
}

}  // namespace
}  // namespace x75::test

namespace x75::test {
namespace {

// A stack whose device wants only some trace levels; it counts the message
// trace lines it is asked to make.
class MaskedStack : public TestStack {
public:
    MaskedStack(platform::Clock& clock, std::uint32_t mask) : TestStack(kNewBuild, clock), mask_(mask) {}
    bool WantsTrace(std::uint32_t level) const override { return (level & mask_) == level; }
    int linesMade = 0;

protected:
    void TraceMessage(const MessageBuffer& message) override {
        ++linesMade;
        TestStack::TraceMessage(message);
    }

private:
    const std::uint32_t mask_;
};

// The tester opens the link and sends an I frame: traced at levels 8 and 32.
void OpenAndReceive(TestStack& stack) {
    stack.Receive(Bytes{1, 0x7F});
    Bytes iFrame{1, 0x00, 0x01};  // N(S) = 0, N(R) = 0, P = 1
    const Bytes signal = TraceSignal(0x60, {1, 2});
    iFrame.insert(iFrame.end(), signal.begin(), signal.end());
    stack.Receive(iFrame);
}

// The same texts reach a device that wants a level as one that wants all;
// for a level it does not want, not a single text is formatted. (Fixed texts
// such as the link events cost nothing to make: the receiver drops those.)
TEST(MessageTraceMask, TextsAreMadeOnlyForWantedLevels) {
    platform::ManualClock clock;
    TestStack all(kNewBuild, clock);
    OpenAndReceive(all);
    ASSERT_FALSE(all.Traces(kTraceMessages).empty());
    ASSERT_FALSE(all.Traces(kTraceLinkEvents).empty());
    const std::vector<Bytes> sent = all.TakeSent();

    for (const std::uint32_t mask : {0u, +kTraceMessages, +kTraceLinkEvents, kTraceMessages | kTraceLinkEvents}) {
        SCOPED_TRACE(mask);
        MaskedStack stack(clock, mask);
        OpenAndReceive(stack);
        // Every level-8 text is formatted: unwanted, not one is passed on.
        const bool messages = (mask & kTraceMessages) != 0;
        EXPECT_EQ(stack.Traces(kTraceMessages), messages ? all.Traces(kTraceMessages) : std::vector<std::string>{});
        if (mask & kTraceLinkEvents) {
            EXPECT_EQ(stack.Traces(kTraceLinkEvents), all.Traces(kTraceLinkEvents));
        }
        if (mask & kTraceMessages) {
            EXPECT_GT(stack.linesMade, 0);
        } else {
            EXPECT_EQ(stack.linesMade, 0);
        }
        EXPECT_EQ(stack.TakeSent(), sent) << "the trace never changes what is sent";
    }
}

}  // namespace
}  // namespace x75::test
