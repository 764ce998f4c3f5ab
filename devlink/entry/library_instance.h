#pragma once
// One device-link library: the job API, the handle functions' connections,
// the event translation, the connection jobs, the test requests and the
// replay converter, wired to one link. It sits in the entry layer, above
// every folder it wires: the exports (exports.cpp) make the instance behind
// them; tests make their own on a fake link.
#include "devlink/connection/dravik_comm.h"
#include "devlink/convert/conv_vtm2lnt.h"
#include "devlink/convert/convert_jobs.h"
#include "devlink/core/job_api.h"
#include "devlink/events/comm_event_callback.h"
#include "devlink/handles/kelmor_devlink.h"
#include "devlink/jobs/connection_jobs.h"
#include "devlink/jobs/tester_test_jobs.h"
#include "devlink/profile.h"
#include "platform/clock.h"

namespace devlink {

class DevlinkLibrary {
public:
    DevlinkLibrary(JobApi& jobApi, const Profile& profile, Link& link, FileFactory files,
                   platform::Clock& clock = platform::Clock::Default())
        : api(jobApi),
          handles(ConnectionContext{profile, link, jobApi.Mutex(), std::move(files), clock}),
          translator(api, handles, profile),
          jobs(api, handles, translator, profile),
          tests(api, handles, profile),
          converter(CommEventCallback, reinterpret_cast<std::intptr_t>(&translator), profile),
          convert(api, converter) {
        jobApi.SetSessionHooks({.closeConnection = [this](CDravikComm* comm) { handles.Close(comm); },
                                .resetConverter = [this] { converter.Reset(); }});
    }
    ~DevlinkLibrary() { api.SetSessionHooks({}); }
    DevlinkLibrary(const DevlinkLibrary&) = delete;
    DevlinkLibrary& operator=(const DevlinkLibrary&) = delete;

    JobApi& api;
    CKelmorDevlink handles;
    EventTranslator translator;
    ConnectionJobs jobs;
    TestJobs tests;
    CConvVtm2Lnt converter;
    ConvertJobs convert;
};

}  // namespace devlink
