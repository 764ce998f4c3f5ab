#pragma once
// The service kinds of a stored test's configuration block: the byte there
// is an index into this table of values and names.
#include <cstdint>
#include <string>

namespace devlink {

struct ServiceKind {
    std::int32_t value;  // -1: none, or an index past the table
    std::string name;
};

inline constexpr std::int32_t kNoServiceKind = -1;

// The kind of table index `index`; an index past the table gives
// kNoServiceKind named "overflow[<index>]".
ServiceKind ServiceKindOfIndex(std::uint8_t index);

}  // namespace devlink
