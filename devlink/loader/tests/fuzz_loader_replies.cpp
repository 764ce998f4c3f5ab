// Bytes from a boot loader, fed to both device loaders while they detect and
// transfer: every record, block and answer they parse comes from here. The
// first byte picks the job, the second the size of the pieces the rest
// arrives in; a time-out between pieces lets the repetitions run too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devlink/loader/dravik_gen2.h"
#include "devlink/loader/part_identity.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace devlink::loader;

class NullSink : public CKZEventClient {
public:
    std::int32_t OnStringEvent(std::int32_t, const char*) override { return kFailure; }
    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) override {
        if (code == kEventReadFile && data != nullptr && length > 0) {
            auto* out = static_cast<std::uint8_t*>(data);
            for (std::int32_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(i);
        }
        return 0;
    }
};

void Feed(CKZDravik166Type& loader, platform::ManualClock& clock, const std::uint8_t* data, std::size_t size,
          std::size_t piece) {
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = size - at < piece ? size - at : piece;
        loader.OnEvent(kEventReceived, static_cast<std::int32_t>(n), const_cast<std::uint8_t*>(data + at));
        if (data[at] == 0xEE) {  // now and then a time-out
            clock.Advance(700000);
            loader.FireDueTimers();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t job = data[0];
    const std::size_t piece = 1 + data[1] * 16u;
    data += 2;
    size -= 2;

    platform::ManualClock clock;
    NullSink sink;
    CKZDravik166Type c166(sink, false, clock);
    CKZDravikGen2Type gen2(sink, clock);
    for (CKZDravik166Type* loader : {static_cast<CKZDravik166Type*>(&c166), static_cast<CKZDravik166Type*>(&gen2)}) {
        TransferRecord record = BlankTransferRecord();
        record.length = 3 * 2048 + 100;
        switch (job % 3) {
            case 0: loader->DetectDevice(); break;
            case 1: loader->UploadCode(&record); break;
            default: loader->DownloadCode(&record); break;
        }
        clock.Advance(2100);
        loader->FireDueTimers();
        Feed(*loader, clock, data, size, piece);
        char text[64];
        loader->GetCountryText(sizeof text - 1, text);
        loader->GetFileText(sizeof text - 1, text);
        std::uint32_t codes[6];
        loader->GetCodeList(codes, 6);
    }
    PartIdentity id;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParsePartIdString(&id, text.c_str());
    return 0;
}
