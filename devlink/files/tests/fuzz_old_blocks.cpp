// The old build's protocol object. Input: one byte choosing the entry
// (even: blocks, odd: a file image), then for blocks each as a 16-bit
// little-endian length and its bytes (the first is the first block).
#include <cstdint>
#include <vector>

#include "devlink/files/old_measure_protocol.h"
#include "devlink/files/tests/fuzz_support.h"

using namespace devlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static fuzz::SilentNotifier silent;
    old_build::CMeasureProtocol p(kOldBuild, &silent);
    if ((data[0] & 1) != 0) {
        const std::vector<std::uint8_t> image(data + 1, data + size);  // its own buffer
        p.ParseFile(image);
    } else {
        bool first = true;
        for (std::size_t at = 1; at + 2 <= size;) {
            const std::size_t n = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
            const std::vector<std::uint8_t> block(data + at + 2, data + at + 2 + n);
            if (first) p.AddFirstBlock(block);
            else p.AddSecondBlock(block);
            first = false;
            at += 2 + n;
        }
    }
    volatile std::uint32_t sink = 0;
    for (int id = 0; id < kBlockTypeCount; ++id) sink = sink + fuzz::Touch(p.GetBlock(id));
    std::vector<std::uint8_t> out(old_build::CMeasureProtocol::kFileSize);
    p.Serialize(out);
    return 0;
}
