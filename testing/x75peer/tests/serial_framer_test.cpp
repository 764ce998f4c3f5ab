/*
 * Checks the encoder against a frame written out by hand, then sends encoded frames mixed with
 * noise through the decoder and compares what comes out.
 */
#include "testing/x75peer/serial_framer.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

std::vector<SerialFrameIn> DecodeAll(const std::vector<std::uint8_t>& bytes, std::size_t* errors = nullptr) {
    std::vector<SerialFrameIn> frames;
    SerialDecoder decoder([&](SerialFrameIn&& f) { frames.push_back(std::move(f)); });
    // Feeding single bytes makes the decoder stop and resume at every possible point within a
    // frame.
    for (std::uint8_t b : bytes) decoder.Feed(std::span<const std::uint8_t>(&b, 1));
    if (errors) *errors = decoder.Errors();
    return frames;
}

TEST(SerialFramer, EncodesTheKnownSabmeFrame) {
    SerialEncoder enc;
    const std::vector<std::uint8_t> sabme{0x03, 0x7F};
    EXPECT_EQ(enc.Encode(sabme), (std::vector<std::uint8_t>{0x0F, 0x40, 0x00, 0x00, 0x04, 0x03, 0x7F, 0x3A, 0x10}));
    EXPECT_EQ(enc.Encode(sabme)[2], 1) << "the counter moves on";
}

TEST(SerialFramer, TakesLargeFramesAndSkipsNoiseAndBadChecksums) {
    SerialEncoder enc;
    std::vector<std::uint8_t> big(2052, 0xA5);  // 2048 data bytes behind address, control and code
    // The stray 0x0F is read as a start with length 8 (bytes 00 08), fails at its end byte and is
    // dropped alone, so the good frame right behind it is still found.
    std::vector<std::uint8_t> stream{0x55, 0x0F};
    auto good = enc.Encode(big);
    EXPECT_EQ((good[3] << 8) | good[4], 2054);
    auto corrupt = enc.Encode(std::vector<std::uint8_t>{0x01, 0x01, 0x02});
    // Index 6 is the second payload byte; start, length and end stay valid, so only the sum gives
    // the damage away.
    corrupt[6] ^= 1;
    auto last = enc.Encode(std::vector<std::uint8_t>{0x01, 0x73});
    for (auto* part : {&good, &corrupt, &last}) stream.insert(stream.end(), part->begin(), part->end());

    std::size_t errors = 0;
    auto frames = DecodeAll(stream, &errors);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, big);
    EXPECT_EQ(frames[1].payload, (std::vector<std::uint8_t>{0x01, 0x73}));
    EXPECT_GE(errors, 1u);
}

}  // namespace
}  // namespace peer
