// A firmware file from outside: the bytes become a file named as a .BI2
// container and one named as a raw image, each opened by the jobs of both
// tester generations (header formats 2 and 1), its parts looked at as the
// download's check before anything is sent does, selected one by one and
// read through the loader's events, past their ends as well.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "devlink/loader/kz_job.h"
#include "testing/clock/manual_clock.h"

namespace {

constexpr std::int32_t kBlock = 2048;

std::string FuzzPath(const char* extension) {
    return "/tmp/fuzz_firmware_file_" + std::to_string(::getpid()) + extension;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace devlink::loader;
    static platform::ManualClock clock;
    for (const char* extension : {".BI2", ".bin"}) {
        const std::string path = FuzzPath(extension);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        for (const LoaderProfile* profile : {&kNewLoader, &kOldLoader}) {
            CKZJob job(nullptr, clock, *profile);
            CKZBi2File& file = job.File();
            if (file.OpenRead(path.c_str(), &job.State()) != 1) continue;
            std::vector<std::uint8_t> block(kBlock);
            file.OnEvent(kEventReadFile, kBlock, block.data());
            for (const Bi2Part& part : file.Parts()) {
                file.CanSend(part.descriptor, &job.State());
                std::uint32_t length = 0;
                if (file.SelectPart(part.descriptor, &job.State(), &length) == 1)
                    file.OnEvent(kEventReadFile, kBlock, block.data());
            }
            file.Close(1);
        }
        std::remove(path.c_str());
    }
    return 0;
}
