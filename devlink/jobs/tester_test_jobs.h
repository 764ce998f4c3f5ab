#pragma once
// The test requests: layer 1 and 2, the data call, bearer services and
// teleservices, supplementary services, the bit error test and the three
// call-forwarding requests. Each holds the job API's lock for its whole run,
// fills one test block, hands it to the connection, keeps it as the last
// test block and returns; the tester's replies become records in the event
// translation, which reads that block again.
#include <cstdint>

#include "devlink/core/job_api.h"
#include "devlink/handles/kelmor_devlink.h"
#include "devlink/jobs/job_steps.h"
#include "devlink/profile.h"

namespace devlink {

class TestJobs : private JobSteps {
public:
    TestJobs(JobApi& api, CKelmorDevlink& handles, const Profile& profile = kNewBuild)
        : JobSteps(api), handles_(handles), profile_(profile) {}

    void Layer1();
    void Layer2();
    void DataCall(std::int32_t direction);
    void Service(std::int32_t kind, std::int32_t value, std::int32_t templateIndex);
    void Supplimentary(std::int32_t code, std::int32_t bearerKind, const char* number, const char* userText);
    void BERT(std::int32_t channel, std::int32_t serviceIndex, const char* duration, std::int32_t patternIndex,
              const char* userPattern, const char* number);
    void CFI(const char* number);
    void CFI_Delete(std::int32_t forwardType, std::int32_t service, const char* number);
    void CFI_Provide(std::int32_t forwardType, std::int32_t service, const char* number, const char* forwardTo);

private:
    // A connection and the job slot: true when `job` now runs, false when
    // the request was answered already.
    bool Begin(std::int32_t job);
    // Hands `block` to the connection and starts it; a refusal ends the job
    // with its failure record.
    void Start(std::int32_t job, const TestBlockBytes& block);

    CKelmorDevlink& handles_;
    const Profile& profile_;
};

}  // namespace devlink
