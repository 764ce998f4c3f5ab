/*
 * Drives the peer with frames as bytes and with made-up times, and checks the frames it sends
 * back. No real clock is involved: T1 runs out only when a test calls Tick.
 */
#include "testing/x75peer/x75_peer.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

// The peer against hand-written PC frames: enough to trust it as a fixture.
class PeerTest : public ::testing::Test {
protected:
    std::vector<Bytes> sent;
    X75Peer peer{[this](const Bytes& f) { sent.push_back(f); }, PeerOptions{.window = 2, .t1Ms = 1000, .maxRetries = 3}};

    // 0x73 is UA (0x63) with the F bit 0x10; without F the peer would stay in Connecting. Clearing
    // `sent` removes the SABME, so tests count from an empty list.
    void Up() {
        peer.Connect();
        peer.OnFrame(Bytes{0x01, 0x73});
        ASSERT_EQ(peer.State(), X75Peer::Link::Up);
        sent.clear();
    }
};

TEST_F(PeerTest, OpensWithSabmeAndAcknowledgesInSequenceFrames) {
    peer.Connect();
    EXPECT_EQ(sent.back(), (Bytes{0x01, 0x7F}));
    peer.OnFrame(Bytes{0x01, 0x73});
    EXPECT_EQ(peer.State(), X75Peer::Link::Up);
    sent.clear();
    peer.OnFrame(Bytes{0x03, 0x00, 0x00, 0x50, 0x01});
    ASSERT_EQ(peer.Received().size(), 1u);
    EXPECT_EQ(peer.Received()[0], (Bytes{0x50, 0x01}));
    EXPECT_EQ(sent.back(), (Bytes{0x03, 0x01, 0x02})) << "RR response, N(R) 1";
}

TEST_F(PeerTest, RejectsOnceThenStaysQuietUntilPolled) {
    Up();
    peer.OnFrame(Bytes{0x03, 0x02, 0x00, 0x50});  // N(S) 1, expected 0
    // N(S) 2 is out of sequence too, but the REJ for the gap is already out, so nothing is sent.
    peer.OnFrame(Bytes{0x03, 0x04, 0x00, 0x50});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0x03, 0x09, 0x00}));
    peer.OnFrame(Bytes{0x03, 0x01, 0x01});  // RR command, P = 1
    EXPECT_EQ(sent.back(), (Bytes{0x03, 0x01, 0x01}));
}

TEST_F(PeerTest, KeepsItsWindowAndRecoversByPollingThenSabme) {
    Up();
    for (std::uint8_t i = 0; i < 3; ++i) peer.Queue(Bytes{0x51, i});
    ASSERT_EQ(sent.size(), 2u) << "window of 2";
    EXPECT_EQ(sent[1], (Bytes{0x01, 0x02, 0x00, 0x51, 0x01}));
    peer.OnFrame(Bytes{0x01, 0x01, 0x02});  // PC acknowledges the first
    EXPECT_EQ(sent.back(), (Bytes{0x01, 0x04, 0x00, 0x51, 0x02}));
    sent.clear();
    // T1 started at time 0, so the ticks at 1000, 2000 and 3000 send the three allowed polls and
    // the one at 4000 starts over with SABME. That drops the two unacknowledged frames, N(S) 1 and
    // 2.
    for (int i = 1; i <= 4; ++i) peer.Tick(1000u * i);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], (Bytes{0x01, 0x01, 0x01})) << "RR command, P = 1";
    EXPECT_EQ(sent[3], (Bytes{0x01, 0x7F})) << "gives up polling";
    EXPECT_EQ(peer.Counters().discardedOnReset, 2u);
}

TEST_F(PeerTest, ResendsFromNrOnRejAndOnAFinalResponse) {
    Up();
    peer.Queue(Bytes{0x51, 0});
    peer.Queue(Bytes{0x51, 1});
    sent.clear();
    // 0x02 is N(R) 1 shifted left: it acknowledges frame 0, and only frame 1 is sent again, under
    // its old number.
    peer.OnFrame(Bytes{0x01, 0x09, 0x02});  // REJ, N(R) 1
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0x01, 0x02, 0x00, 0x51, 1}));
    sent.clear();
    peer.Tick(1000);
    EXPECT_EQ(sent.back(), (Bytes{0x01, 0x01, 0x01}));
    peer.OnFrame(Bytes{0x01, 0x01, 0x03});  // RR response, F = 1, N(R) 1
    EXPECT_EQ(sent.back(), (Bytes{0x01, 0x02, 0x00, 0x51, 1}));
}

}  // namespace
}  // namespace peer
