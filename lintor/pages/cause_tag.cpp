/*
 * Reads the cause number with atoi, which skips the blank after "Error" and stops at the first
 * non-digit.
 */
#include "lintor/pages/cause_tag.h"

#include <cstddef>
#include <cstdlib>

namespace lintor {

namespace {
constexpr std::size_t kCauseNumberOffset = 5;  // after "Error"
}

std::optional<int> CauseNumberOfTag(const std::string& tag) {
    if (tag.size() <= kCauseNumberOffset) return std::nullopt;
    return std::atoi(tag.c_str() + kCauseNumberOffset);
}

}  // namespace lintor
