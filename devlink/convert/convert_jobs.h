#pragma once
// The conversion exports: ConvertVtm2Lnt loads a measurement file and queues
// all its conversion records (job 20 stays current), DoConvertVtm2Lnt hands
// them out one at a time or discards them, and SpeechCall replays a fixed
// file through both.
#include <atomic>
#include <cstdint>
#include <string>

#include "devlink/convert/conv_vtm2lnt.h"
#include "devlink/core/job_api.h"
#include "devlink/jobs/job_steps.h"

namespace devlink {

// The file SpeechCall replays, in the user's scratch folder (connection/scratch_folder.h).
inline constexpr const char* kSpeechCallFile = "LNT-TESTRESULT3.vtm";

class ConvertJobs : private JobSteps {
public:
    ConvertJobs(JobApi& api, CConvVtm2Lnt& converter) : JobSteps(api), converter_(converter) {}

    std::int32_t ConvertVtm2Lnt(const char* path);
    std::int32_t DoConvertVtm2Lnt(std::int32_t action);
    std::int32_t SpeechCall();

private:
    CConvVtm2Lnt& converter_;
    std::atomic<bool> speechCallStarted_{false};
};

}  // namespace devlink
