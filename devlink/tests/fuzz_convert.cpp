// Fuzzes the converter's file reading: each input is a measurement file of
// either format (the first 42 bytes pick the reader), loaded and replayed by
// the converter of each build into records whose texts are all read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "devlink/convert/conv_vtm2lnt.h"
#include "devlink/files/tests/fuzz_support.h"

namespace {

using namespace devlink;

volatile std::size_t g_seen = 0;

void Touch(const CommEvent* event, std::intptr_t) {
    const ResultRecord& r = *event->record;
    std::size_t n = 0;
    for (const auto& text : r.Strings) n += ::strnlen(text, RESULT_TEXT_SIZE);
    n += ::strnlen(r.StringPath, RESULT_PATH_SIZE);
    g_seen = g_seen + n;
}

const std::string& InputPath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/fuzz-convert-XXXXXX";
        const char* folder = ::mkdtemp(pattern);
        if (folder == nullptr) std::abort();
        return std::string(folder) + "/input.vtm";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::SilentNotifier silent;
    static CConvVtm2Lnt newBuild(Touch, 0, kNewBuild, &silent);
    static CConvVtm2Lnt oldBuild(Touch, 0, kOldBuild, &silent);
    std::ofstream(InputPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    for (CConvVtm2Lnt* converter : {&newBuild, &oldBuild}) {
        converter->Reset();
        if (converter->Load(InputPath())) converter->MakeRecords();
    }
    return 0;
}
