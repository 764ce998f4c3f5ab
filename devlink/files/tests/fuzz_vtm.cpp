// The measurement file reader (versions 2 to 4) on arbitrary file images.
#include <cstdint>
#include <vector>

#include "devlink/files/measure_protocol.h"
#include "devlink/files/tests/fuzz_support.h"

using namespace devlink;

namespace {
void Exercise(const Profile& profile, std::span<const std::uint8_t> image) {
    static fuzz::SilentNotifier silent;
    CMeasureProtocol p(profile, &silent);
    p.ParseFile(image);
    volatile std::uint32_t sink = 0;
    // Ids without a stored block are asked for as well, so the lookup itself is exercised over the
    // whole table.
    for (int id = 0; id < kBlockTypeCount; ++id) sink = sink + fuzz::Touch(p.GetBlock(id));
    for (int i = 0; i < p.GetTraceHopCount(); ++i) sink = sink + fuzz::Touch(p.GetTraceHop(i));
    // The two kinds share one count, so both are asked for at each index.
    for (int i = 0; i < p.GetStatisticCount(); ++i)
        sink = sink + fuzz::Touch(p.GetStatistic(kStatisticBlockId, i)) + fuzz::Touch(p.GetStatistic(kStatistic02BlockId, i));
    // The buffer has exactly the counted size, so a write past the count shows up under
    // AddressSanitizer.
    std::vector<std::uint8_t> out(CMeasureProtocol::kFileHeaderSize + p.GetDataLength());
    p.Serialize(out);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> image(data, size);
    // The profiles know different block ids, so one image can take different paths through the
    // walk.
    Exercise(kNewBuild, image);
    Exercise(kOldBuild, image);
    return 0;
}
