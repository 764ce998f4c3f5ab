#pragma once
// The steps every job export shares: before each step that can fail, the
// current record's ErrorCodeA names that place (a LocationCode of the job
// exports), so a failure record says where the request stopped; then the
// current record is posted.
#include <cstdint>

#include "devlink/core/job_api.h"
#include "devlink/core/location_code.h"

namespace devlink {

// Places that every job export has (module 1, one site per place and job).
inline constexpr Site kSiteBegin = 1;         // the job slot
inline constexpr Site kSiteNoConnection = 2;  // no tester connection
inline constexpr Site kSiteCommand = 3;       // the connection's command

class JobSteps {
protected:
    explicit JobSteps(JobApi& api) : api_(api) {}

    // Sets the current record's ErrorCodeA to the place of the next step that can fail.
    void Mark(std::int32_t job, Site site) {
        api_.State().currentRecord.ErrorCodeA = LocationCode(LocationModule::JobExports, job, site);
    }
    void Post(std::uintptr_t wParam, std::int32_t job) { api_.PostResult(api_.State().currentRecord, wParam, job); }
    // Posts with the marked place as wParam.
    void PostLocation(std::int32_t job) {
        Post(static_cast<std::uintptr_t>(api_.State().currentRecord.ErrorCodeA), job);
    }

    JobApi& api_;
};

}  // namespace devlink
