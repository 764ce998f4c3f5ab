#pragma once
// Layouts of results that the tester both sends live and stores: a layer 1
// reply and a stored level block hold the same texts, a service reply and a
// stored service pair the same flag and cause, a bit error report and a
// stored bit error block the same figures, each at offsets of its own. The
// live replies' offsets are in devlink/connection/reply_layout.h, the stored
// blocks' in block_layout.h; the decoders of devlink/events/reply_decoders.h
// read both through these types.
#include <array>
#include <cstddef>

namespace devlink {

// Layer 1: restriction index, then voltage and level as kLayer1ValueChars
// characters each (decimal comma).
struct Layer1Layout {
    std::size_t restriction;
    std::size_t voltage;
    std::size_t level;
};
inline constexpr std::size_t kLayer1ValueChars = 5;

// A service result: a failed flag and the cause.
struct ServiceLayout {
    std::size_t failed;
    std::size_t cause;
};

// The G.821 figures: the error count (uint32), the bit error rate as an
// exponent and a uint16 mantissa x 100, and four uint16 percentages x 100
// in the order StringD .. StringG.
struct BertFiguresLayout {
    std::size_t errors;
    std::size_t exponent;
    std::size_t mantissa;
    std::array<std::size_t, 4> percentages;
};

}  // namespace devlink
