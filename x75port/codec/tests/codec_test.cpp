/*
 * Checks the codec in memory and on one thread, from raw line bytes to delivered frames and from
 * layer 2 messages to written frames. Each test builds its own codec with fake device, port and
 * stack, feeds it chunks as separate reads, then compares frames, error codes, status calls and
 * writes. Many tests also count the free message buffers, since a buffer lost on a rare path would
 * otherwise go unnoticed. The results can be read right after a call because the stack runs inside
 * it.
 */
#include <gtest/gtest.h>

#include "x75port/codec/new_serial_prot.h"
#include "x75port/codec/tests/codec_fixture.h"

namespace x75 {
namespace {

using codec_test::Bytes;
using codec_test::FakeDevice;
using codec_test::MemoryPort;
using codec_test::RecordingStack;
using codec_test::WireFrame;

// Worked checksum: 0x40 + 0x00 + 0x00 + 0x04 + 0x03 + 0x7F = 0xC6, and 0x100 - 0xC6 = 0x3A. The
// length 4 is two payload bytes plus checksum and end byte.
const Bytes kSabme = {0x0F, 0x40, 0x00, 0x00, 0x04, 0x03, 0x7F, 0x3A, 0x10};

// The codec keeps references to the other three members and to the profile. It is declared last,
// so they are built before it and outlive it; a profile passed in must outlive the whole object.
struct Codec {
    explicit Codec(const Profile& profile = kNewBuild) : stack(profile), codec(profile, device, stack, port) {
        codec.Register();
    }
    // Feeds the chunks one read at a time, as the COM I/O thread would.
    void Receive(const std::vector<Bytes>& reads) {
        for (const Bytes& r : reads) {
            port.Feed(r);
            codec.ProcessData();
        }
    }
    FakeDevice device;
    MemoryPort port;
    RecordingStack stack;
    CNewSerialProt codec;
};

Bytes Payload(std::size_t n, std::uint8_t seed = 1) {
    Bytes p(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = static_cast<std::uint8_t>(seed + i * 7);
        // With seed 1 the third byte would be 1 + 2 * 7 = 15, which is 0x0F. Left in, it would be
        // taken for a header when a refused frame is scanned again, and would add errors to the
        // expected list.
        if (p[i] == 0x0F) p[i] = 0x0E;  // no start bytes: a rescan of it finds nothing
    }
    return p;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Makes the receiver carry its state from one ProcessData call to the next, as no single read
// holds even a header.
std::vector<Bytes> OneByteAtATime(const Bytes& bytes) {
    std::vector<Bytes> reads;
    for (std::uint8_t b : bytes) reads.push_back({b});
    return reads;
}

// Leaves the checksum as it was. That does no harm here: these frames are refused at the header,
// before a checksum is looked at.
Bytes WithLength(Bytes frame, std::uint16_t length) {
    frame[3] = static_cast<std::uint8_t>(length >> 8);
    frame[4] = static_cast<std::uint8_t>(length);
    return frame;
}

struct ReceiveCase {
    const char* label;
    std::vector<Bytes> reads;
    std::vector<Bytes> frames;  // delivered to layer 2, in order
    std::vector<int> errors;    // traced receive errors, in order
};

TEST(SerialFrameReceive, FindsFramesAndSkipsDamage) {
    const Bytes a = WireFrame(0x40, {0x01, 0x00, 0x10, 0x0F}, 1);  // payload holding the frame bytes themselves
    const Bytes b = WireFrame(0x40, {0x03, 0x73}, 2);
    const Bytes largest = WireFrame(0x40, Payload(1997));  // L = 1999
    Bytes tooLong = WireFrame(0x40, Payload(1998));         // L = 2000
    Bytes badSum = a;
    // The checksum of `a` is 0x99 and becomes 0x9A. In the rescan that byte follows the payload's
    // 0x0F, so it is read as a frame type, and an unknown one.
    badSum[badSum.size() - 2] += 1;
    Bytes noEnd = a;
    noEnd.back() = 0x11;
    Bytes unknownType = WithLength(WireFrame(0x41, {1, 2}), 1999);
    const Bytes lengthZero = WithLength(WireFrame(0x40, {}), 0);
    const Bytes lengthOne = WithLength(WireFrame(0x40, {}), 1);

    // The case of a frame starting inside a damaged one keeps 8 of 11 bytes, with L = 6. The body
    // is then 01 00 10 plus the first three bytes of `b`, 0F 40 02; it ends in 0x02 and gives
    // error 4. `b` is still found, because a damaged body is scanned again and not dropped.
    const std::vector<ReceiveCase> cases = {
        {"the SABME frame", {kSabme}, {{0x03, 0x7F}}, {}},
        {"a leading noise byte is dropped", {Concat({{0x55}, kSabme})}, {{0x03, 0x7F}}, {}},
        {"noise between frames", {Concat({{0x00, 0xFF, 0x10}, a, {0x42, 0x0E}, b})}, {{0x01, 0x00, 0x10, 0x0F}, {0x03, 0x73}}, {}},
        {"L = 1999 is accepted", {largest}, {Payload(1997)}, {}},
        {"L = 2000 is refused and the next frame found", {Concat({tooLong, b})}, {{0x03, 0x73}}, {3}},
        {"L = 0 is refused", {Concat({lengthZero, b})}, {{0x03, 0x73}}, {3}},
        {"L = 1 has no room for its checksum", {Concat({lengthOne, b})}, {{0x03, 0x73}}, {3}},
                // The rescan of the damaged body meets its 0x0F as a header of no known type (error 2).
        {"checksum off by one: skipped, next frame found", {Concat({badSum, b})}, {{0x03, 0x73}}, {5, 2}},
        {"end byte missing", {Concat({noEnd, b})}, {{0x03, 0x73}}, {4, 2}},
        {"a frame starting inside a damaged one", {Concat({Bytes(badSum.begin(), badSum.end() - 3), b})}, {{0x03, 0x73}}, {4}},
        {"unknown type does not wait for its length", {Concat({unknownType, b})}, {{0x03, 0x73}}, {2}},
        {"several frames in one read", {Concat({a, b, kSabme})}, {{0x01, 0x00, 0x10, 0x0F}, {0x03, 0x73}, {0x03, 0x7F}}, {}},
        {"one frame split over reads", OneByteAtATime(a), {{0x01, 0x00, 0x10, 0x0F}}, {}},
        {"a frame split inside its header", {Bytes(a.begin(), a.begin() + 3), Bytes(a.begin() + 3, a.end())}, {{0x01, 0x00, 0x10, 0x0F}}, {}},
    };
    for (const ReceiveCase& c : cases) {
        Codec t;
        t.Receive(c.reads);
        EXPECT_EQ(t.stack.frames, c.frames) << c.label;
        EXPECT_EQ(t.device.ErrorCodes(), c.errors) << c.label << " " << testing::PrintToString(t.device.ErrorCodes());
        // Whatever went before, the receiver must end up waiting for a five-byte header; any other
        // value would mean it is still waiting for a body.
        EXPECT_EQ(t.codec.Need(), 5u) << c.label;
        EXPECT_EQ(t.stack.FreeBufferCount(), kNewBuild.messagePoolBuffers) << c.label;
    }
}

TEST(SerialFrameReceive, ErrorTextsAreLevel16) {
    Codec t;
    Bytes bad = kSabme;
    bad[7] = 0x3B;
    t.Receive({bad});
    ASSERT_EQ(t.device.traces.size(), 1u);
    EXPECT_EQ(t.device.traces[0].first, 16u);
    EXPECT_EQ(t.device.traces[0].second, "CSerialProt::OnReceiveError()[error code 5]\n");
    // The four bytes after the header are too few for another header step, so the receiver is
    // still resynchronising when the read ends.
    EXPECT_EQ(t.codec.State(), CSerialProt::kStateResync);
}

TEST(SerialFrameReceive, OldProfileLimitsTheLength) {
    Codec t(kOldBuild);
    const Bytes b = WireFrame(0x40, {0x03, 0x73});
    // The limit applies to L, which is the payload plus 2: 781 bytes give 783 and pass, 782 give
    // 784 and are refused with error 3.
    t.Receive({Concat({WireFrame(0x40, Payload(781)), WireFrame(0x40, Payload(782)), b})});
    EXPECT_EQ(t.stack.frames, (std::vector<Bytes>{Payload(781), {0x03, 0x73}}));
    EXPECT_EQ(t.device.ErrorCodes(), std::vector<int>{3});
}

TEST(SerialFrameReceive, OlderModesGoToTheDeviceAsStatus3) {
    Codec t;
    const Bytes traceSignal = {0x51, 0x00, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 'h', 'i'};
    const Bytes measSignal = {0xFD, 0x00, 0x02, 0x00, 0xAA, 0xBB};
    t.Receive({Concat({WireFrame(0x81, traceSignal), WireFrame(0x80, measSignal), WireFrame(0x82, measSignal)})});
    EXPECT_EQ(t.device.traceSignals, std::vector<Bytes>{traceSignal});
    EXPECT_EQ(t.device.measSignals, (std::vector<Bytes>{measSignal, measSignal}));
    EXPECT_TRUE(t.stack.frames.empty());
    using Call = std::pair<bool, bool>;
    // One call per frame, with framesOk false, although all three frames are intact. Only X.75
    // frames report true.
    EXPECT_EQ(t.device.lineStatus, (std::vector<Call>{{false, false}, {false, false}, {false, false}}));
}

TEST(LinkStatus, EachGoodX75HeaderAndBodyReportsFramesOk) {
    Codec t;
    Bytes bad = kSabme;
    // Flips the lowest bit of the checksum, 0x3A to 0x3B, so the header passes and the body fails.
    bad[7] ^= 1;
    t.Receive({bad});
    using Call = std::pair<bool, bool>;
    EXPECT_EQ(t.device.lineStatus, (std::vector<Call>{{true, false}}));  // its header was good
    t.device.lineStatus.clear();
    t.Receive({kSabme});
    // One call for the header and one for the body. The four bytes left over from the damaged
    // frame are scanned past first and add no call, as none of them is a start byte.
    EXPECT_EQ(t.device.lineStatus, (std::vector<Call>{{true, false}, {true, false}}));
}

TEST(SerialFrameSend, BuildsTheSabmeFrameAndCountsOn) {
    Codec t;
    MessageBuffer* m = t.stack.GetBuffer();
    m->code = MSG_PDATA_R;
    m->length = 2;
    m->payload[0] = 0x03;
    m->payload[1] = 0x7F;
    t.stack.Post(kSlotCodec, m);
    ASSERT_EQ(t.port.written.size(), 1u);
    EXPECT_EQ(t.port.written[0], kSabme);

    std::uint8_t frame[16];
    const std::uint8_t rr[] = {0x01, 0x01, 0x05};
    // The posted message used counter 0, so these 255 frames carry 1 to 255 and the next one wraps
    // to 0. Each is 3 + 7 = 10 bytes long.
    for (int i = 1; i < 256; ++i) ASSERT_EQ(t.codec.BuildFrame(rr, sizeof rr, frame, sizeof frame), 10u);
    EXPECT_EQ(frame[2], 255);
    t.codec.BuildFrame(rr, sizeof rr, frame, sizeof frame);
    EXPECT_EQ(frame[2], 0);  // wraps
    unsigned sum = 0;
    // Index 1 is the type and index 8 the checksum; the start byte and the end byte at index 9 are
    // not part of the sum.
    for (int i = 1; i < 9; ++i) sum += frame[i];
    EXPECT_EQ(sum % 256, 0u);
    // One byte short of the 10 needed. The counter stays at 1, so a frame that was never built
    // leaves no gap in the numbering.
    EXPECT_EQ(t.codec.BuildFrame(rr, sizeof rr, frame, 9), 0u);  // no room: nothing, counter kept
    EXPECT_EQ(t.codec.SendCounter(), 1);
    EXPECT_EQ(t.stack.FreeBufferCount(), kNewBuild.messagePoolBuffers);
}

TEST(SerialFrameSend, OtherMessagesAreDroppedAndFreed) {
    Codec t;
    MessageBuffer* m = t.stack.GetBuffer();
    // PDATA_I is the code for the way up to layer 2, so the codec has nothing to send for it. It
    // still owns the message and has to free it.
    m->code = MSG_PDATA_I;
    m->length = 2;
    t.stack.Post(kSlotCodec, m);
    EXPECT_TRUE(t.port.written.empty());
    EXPECT_EQ(t.stack.FreeBufferCount(), kNewBuild.messagePoolBuffers);
    EXPECT_EQ(t.codec.SendCounter(), 0);
}

TEST(ReceiveLoop, UnreadableBufferCleansThePort) {
    Codec t;
    t.port.Feed(kSabme);
    // The port still reports nine waiting bytes but refuses to hand them over, which drives the
    // receive loop into its failure path.
    t.port.failAccess = true;
    EXPECT_EQ(t.codec.ProcessData(), 0);
    EXPECT_EQ(t.port.cleans, 1);
    EXPECT_EQ(t.port.GetReadBufferSize(), 0u);
    ASSERT_FALSE(t.device.traces.empty());
    EXPECT_EQ(t.device.traces.back().first, 0u);
    EXPECT_EQ(t.device.traces.back().second, "Fatal error CSerialWrapper::ProcessData(){AccessReadBuffer()}\n");
    t.port.failAccess = false;
    // Shows that the failure leaves the receiver usable: the next frame is read from its header as
    // usual.
    t.Receive({kSabme});
    EXPECT_EQ(t.stack.frames.size(), 1u);
}

TEST(ReceiveLoop, MoreFramesInOneReadThanThePoolHoldsAreAllDelivered) {
    Codec t;
    Bytes read;
    std::vector<Bytes> sent;
    for (int i = 0; i < 300; ++i) {  // 3000 bytes of RR frames: one read, three pools' worth
        // The last byte wraps after 256 frames, so some payloads repeat; the comparison below goes
        // by position and still catches a lost or reordered frame.
        sent.push_back({0x01, 0x01, static_cast<std::uint8_t>(i)});
        const Bytes f = WireFrame(0x40, sent.back());
        read.insert(read.end(), f.begin(), f.end());
    }
    t.Receive({read});
    EXPECT_EQ(t.stack.frames, sent);
    // A frame that finds no free buffer is traced, so an empty list shows the pool never ran out.
    // For that, layer 2 has to free buffers while the read is still being worked through.
    EXPECT_TRUE(t.device.traces.empty());
}

TEST(ReceiveLoop, AFrameFindsNoBufferWhenOnlyTheReserveIsLeft) {
    Codec t;
    std::vector<MessageBuffer*> held;
    while (MessageBuffer* m = t.stack.GetBuffer()) held.push_back(m);
    t.Receive({kSabme});
    EXPECT_TRUE(t.stack.frames.empty());
    EXPECT_EQ(t.device.traces.back().first, 16u);
    // Freeing the buffers does not bring the first frame back: it was dropped, not kept for later,
    // so only the second one is counted below.
    for (MessageBuffer* m : held) t.stack.FreeBuffer(m);
    t.Receive({kSabme});
    EXPECT_EQ(t.stack.frames.size(), 1u);
}

}  // namespace
}  // namespace x75
