// Fuzzes what the tester sends: each input is a run of signals delivered to
// a connected library of each build while a job chosen by the input runs.
// Every reply goes through the routing, the zero-padded body copy and the
// translation.
//
// Input: job byte, then signals as (code, length, data...). The job byte
// picks the running job (its value modulo 31) and, for the test requests,
// which of the export's blocks goes out (the rest of it): the test jobs start
// through their exports, so the translation reads back a real last test block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devlink/entry/library_instance.h"
#include "devlink/tests/fake_files.h"
#include "devlink/tests/fake_link.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace devlink;

constexpr std::uint8_t kPort = 3;
constexpr std::int32_t kLastJob = 30;
constexpr std::int32_t kJobs = kLastJob + 1;

// Starts test job `job` through its export; false for any other job.
bool StartTestJob(TestJobs& tests, std::int32_t job, std::int32_t variant) {
    static constexpr const char* kDurations[] = {"00:15", "01:00", "", "00:01"};
    switch (job) {
    case DVLC_LAYER1: tests.Layer1(); return true;
    case DVLC_LAYER2: tests.Layer2(); return true;
    case DVLC_DATA_CALL: tests.DataCall(variant % 2); return true;
    case DVLC_SERVICE: tests.Service(variant * 2, variant, variant - 1); return true;
    // Caller codes 0, 1, 2, 6 and 7 cover every count of results and both texts.
    case DVLC_SUPPL_SERVICE: tests.Supplimentary(variant < 3 ? variant : variant + 3, 0, "0301", "text"); return true;
    case DVLC_BERT: tests.BERT(variant % 3, 0, kDurations[variant % 4], 0, "", "0301"); return true;
    case DVLC_CFI: tests.CFI("089"); return true;
    case DVLC_CFI_DELETE: tests.CFI_Delete(variant, 0, "089"); return true;
    case DVLC_CFI_PROVIDE: tests.CFI_Provide(variant, 0, "089", "030"); return true;
    default: return false;
    }
}

struct World {
    explicit World(const Profile& profile) : library(api, profile, link, testing::FakeFiles(files), clock) {
        link.recordSize = profile.deviceRecordSize;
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

namespace {

// One input against a connected library of `profile`.
void Run(const Profile& profile, const std::uint8_t* data, std::size_t size) {
    World world(profile);
    world.files.saveWorks = false;  // no files from the fuzzer
    world.library.jobs.RequestOpenCommport(kPort);
    world.link.Deliver(PC_DEVICE_INFO_I, testing::IdentificationData(3));
    world.link.Deliver(0xFC, testing::VersionReply(static_cast<std::uint8_t>(profile.testerProtocolVersion)));

    const std::int32_t job = data[0] % kJobs;
    world.api.EndJob();
    JobState& state = world.api.State();
    state.configured = true;
    state.b1Number = "123";
    state.b2Number = "4567";
    state.speechNumber = "89";
    if (!StartTestJob(world.library.tests, job, data[0] / kJobs)) {
        if (job != DVLC_NONE && job != DVLC_BREAK) world.api.BeginJob(job);
        state.lastTestBlock[56] = data[0];
        state.lastTestBlock[61] = data[0] >> 4;
        TestBlock block{};
        block.type = 8;
        world.library.handles.CreateTest(state.connection, &block);
        world.library.handles.StartTest(state.connection);
    }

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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    for (const Profile* build : {&kNewBuild, &kOldBuild}) Run(*build, data, size);
    return 0;
}
