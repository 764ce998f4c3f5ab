#pragma once
// CommEventCallback: turns each event of the job API's tester connection
// into the result records of the running job, ends the job when the reply is
// final and posts. Runs on whatever thread the connection delivers on and
// holds the job API's lock for the whole translation.
#include <cstdint>

#include "devlink/core/job_api.h"
#include "devlink/devlink.h"
#include "devlink/events/reply_decoders.h"
#include "devlink/handles/kelmor_devlink.h"
#include "devlink/profile.h"

namespace devlink {

class EventTranslator {
public:
    EventTranslator(JobApi& api, CKelmorDevlink& handles, const Profile& profile = kNewBuild)
        : api_(api), handles_(handles), profile_(profile), routes_(decode::ReplyRoutes(profile)) {}

    void OnEvent(const CommEvent* event);

private:
    void OnTestReply(const std::uint8_t* body);
    void OnConnection(const CommEvent& event);
    void OnUnsolicited(const std::uint8_t* body);
    void OnStoredTests(const std::uint8_t* body);
    void OnFileEnded(const CommEvent& event);
    void OnConversionRecord(const ResultRecord* record);

    JobApi& api_;
    CKelmorDevlink& handles_;
    const Profile& profile_;
    std::span<const decode::ReplyRoute> routes_;
};

// The CommCallback of the job API's connection; `user` is its EventTranslator.
void CommEventCallback(const CommEvent* event, std::intptr_t user);

}  // namespace devlink
