#pragma once
// The identity of a firmware part, read from its id text: tokens joined by
// "-", each a letter, ":" and a value ("v:1.2.3" version, "c:DE" country,
// "d:..." device), after the keyword token "DravikIdStr:".
#include <cstdint>

namespace devlink::loader {

#pragma pack(push, 1)
struct PartIdentity {
    std::uint8_t major;
    std::uint8_t minor;
    std::uint16_t build;
    std::uint16_t fourth;
    std::uint16_t fifth;
    char country[8];
    char device[8];
};
#pragma pack(pop)
static_assert(sizeof(PartIdentity) == 24);

// 1 when the text is well formed, 0 when not; numbers it does not name stay all ones.
int ParsePartIdString(PartIdentity* out, const char* text);

// The key by which versions compare: major x 65536 + minor x 256 + build.
std::uint32_t VersionKey(const PartIdentity& id);

}  // namespace devlink::loader
