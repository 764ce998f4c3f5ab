// Fuzzes what the tester sends: each input is a run of signals delivered to
// a connected library while a job chosen by the input runs. Every reply goes
// through the routing, the zero-padded body copy and the translation.
//
// Input: job byte, then signals as (code, length, data...).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devlink/jobs/devlink_library.h"
#include "devlink/tests/fake_files.h"
#include "devlink/tests/fake_link.h"

namespace {

using namespace devlink;

constexpr std::uint8_t kPort = 3;
constexpr std::int32_t kLastJob = 30;

struct World {
    World() : library(api, kNewBuild, link, testing::FakeFiles(files), clock) {
        link.SetPorts({kPort});
        api.TestThread(nullptr);
    }
    JobApi api;
    testing::FakeLink link;
    testing::FileLog files;
    platform::ManualClock clock;
    DevlinkLibrary library;
};

}  // namespace

// Protocol files the fuzzer brings about go to a folder of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char folder[] = "/tmp/fuzz_replies-XXXXXX";
    if (::mkdtemp(folder) != nullptr) ::setenv("XDG_RUNTIME_DIR", folder, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    World world;
    world.files.saveWorks = false;  // no files from the fuzzer
    world.library.jobs.RequestOpenCommport(kPort);
    world.link.Deliver(PC_DEVICE_INFO_I, testing::IdentificationData(3));
    world.link.Deliver(0xFC, testing::VersionReply(4));

    const std::int32_t job = data[0] % (kLastJob + 1);
    world.api.EndJob();
    if (job != DVLC_NONE && job != DVLC_BREAK) world.api.BeginJob(job);
    world.api.State().lastTestBlock[56] = data[0];
    world.api.State().lastTestBlock[61] = data[0] >> 4;
    TestBlock block{};
    block.type = 8;
    world.library.handles.CreateTest(world.api.State().connection, &block);
    world.library.handles.StartTest(world.api.State().connection);

    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::uint8_t code = data[at];
        const std::size_t length = data[at + 1];
        at += 2;
        const std::size_t n = length < size - at ? length : size - at;
        world.link.Deliver(code, std::vector<std::uint8_t>(data + at, data + at + n));
        at += n;
    }
    world.api.EndTestThread();
    return 0;
}
