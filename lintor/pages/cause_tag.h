#pragma once
// The tag of a failed result cell names the cause that failed it:
// "Error 16 : Normal call clearing". A click on the cell opens that cause's
// help, by its number.
#include <optional>
#include <string>

namespace lintor {

// The number read from the sixth character on, as far as it is a number
// (0 when none is there); nothing for a tag too short to hold one.
std::optional<int> CauseNumberOfTag(const std::string& tag);

}  // namespace lintor
