// The structure file reader on arbitrary file bytes, then a few changes.
#include <cstdint>
#include <vector>

#include "devlink/files/block_types.h"
#include "devlink/files/vtm5.h"
#include "devlink/files/tests/fuzz_support.h"

using namespace devlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::SilentNotifier silent;
    CVtm5 file(&silent);
    // The result is ignored on purpose: after a refused input the object must still stand all the
    // calls below.
    file.ReadBytes({data, size});
    // Being volatile, the sink keeps the compiler from dropping the reads that Touch() makes.
    volatile std::uint32_t sink = 0;
    std::vector<std::uint8_t> first;
    for (auto r = file.NextRecord(nullptr); r; r = file.NextRecord(&*r)) {
        sink = sink + fuzz::Touch(r->bytes) + r->type;
        // A copy, since the record's span need not outlive the changes made further down.
        if (first.empty()) first.assign(r->bytes.begin(), r->bytes.end());
    }
    sink = sink + static_cast<std::uint32_t>(file.GetName().size()) + fuzz::Touch(file.GetBlob());
    file.FindRecord(kInstallerBlockId);

    // Putting a record back unchanged meets the demand for equal type and length, so the
    // overwriting path is reached.
    if (!first.empty()) file.ReplaceRecord(first);
    const std::uint8_t record[] = {6, 0, 3, 0, 3, 1};
    file.AddRecords(record, 1);
    file.SetName("fuzz");
    const std::uint8_t blob[] = {1, 2, 3};
    file.SetBlob(blob);
    file.SetStrings("a", "b", "c", "d");
    sink = sink + fuzz::Touch(file.FileBytes());
    return 0;
}
