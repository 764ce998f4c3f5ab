#pragma once
// The job exports that open the tester connection, configure and detect the
// line, break a running job, list, upload and clear the tests stored in the
// tester, and record a D-channel trace. Each holds the job API's lock for its
// whole run, gives the connection one command and returns at once; the
// outcome arrives as a result record, from here when a step fails, else from
// the event translation when the tester answers.
#include <cstdint>
#include <optional>

#include "devlink/core/job_api.h"
#include "devlink/core/location_code.h"
#include "devlink/events/comm_event_callback.h"
#include "devlink/handles/kelmor_devlink.h"
#include "devlink/jobs/job_steps.h"
#include "devlink/profile.h"

namespace devlink {

class ConnectionJobs : private JobSteps {
public:
    ConnectionJobs(JobApi& api, CKelmorDevlink& handles, EventTranslator& translator, const Profile& profile)
        : JobSteps(api), handles_(handles), translator_(translator), profile_(profile) {}

    void RequestDLLVersion();
    void RequestOpenCommport(std::int32_t port);
    void SetConfiguration(const char* bus, std::int32_t noTermination, const char* b1Number, const char* b2Number,
                          const char* speechNumber);
    void Break();
    void DetectLine();
    void SetupLine(std::int32_t lineType);
    void UploadTRL();
    void UploadTR(const char* entry, const char* targetPath);
    void ClearTR(const char* entry);
    void TraceOn(const char* path);
    void TraceOff();

private:
    // The kept list entry whose text is `entry`: its index byte, or nothing.
    std::optional<std::uint8_t> FindStoredTest(const char* entry) const;
    void StoredTestJob(std::int32_t job, const char* entry, std::uint8_t command, const char* targetPath);

    CKelmorDevlink& handles_;
    EventTranslator& translator_;
    const Profile& profile_;
};

}  // namespace devlink
