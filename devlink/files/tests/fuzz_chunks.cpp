// Chunk assembly of both protocol kinds. Input: one byte choosing the kind
// (even: versions 2 to 4, odd: version 5), then chunks as a 16-bit
// little-endian length and its bytes.
#include <cstdint>
#include <vector>

#include "devlink/files/measure_protocol.h"
#include "devlink/files/vtm5.h"
#include "devlink/files/tests/fuzz_support.h"

using namespace devlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static fuzz::SilentNotifier silent;
    const bool version5 = data[0] & 1;
    std::vector<std::vector<std::uint8_t>> chunks;
    for (std::size_t at = 1; at + 2 <= size;) {
        const std::size_t n = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        chunks.emplace_back(data + at + 2, data + at + 2 + n);  // each chunk in its own buffer
        at += 2 + n;
    }
    volatile std::uint32_t sink = 0;
    if (!version5) {
        CMeasureProtocol p(kNewBuild, &silent);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (i == 0) p.AddFirstChunk(chunks[i]);
            else p.AddChunk(chunks[i]);
        }
        for (int id = 0; id < kBlockTypeCount; ++id) sink = sink + fuzz::Touch(p.GetBlock(id));
        std::vector<std::uint8_t> out(CMeasureProtocol::kFileHeaderSize + p.GetDataLength());
        p.Serialize(out);
    } else {
        CVtm5 vtm(&silent);
        vtm.SetStrings("a", "b", "c", "d");
        for (auto& chunk : chunks) {
            vtm.AddChunk(chunk);
            chunk.assign(chunk.size(), 0xEE);  // the chunk is gone after the call
        }
        for (auto r = vtm.NextRecord(nullptr); r; r = vtm.NextRecord(&*r)) sink = sink + fuzz::Touch(r->bytes);
        sink = sink + fuzz::Touch(vtm.FileBytes());
    }
    return 0;
}
