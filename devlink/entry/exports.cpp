// The C exports of libdevlink.so: each forwards to the library's JobApi.
#include "devlink/core/job_api.h"
#include "devlink/devlink.h"

using devlink::JobApi;

extern "C" {

void TestThread(const MessageSink* sink) {
    JobApi::Library().TestThread(sink);
}

void EndTestThread(void) {
    JobApi::Library().EndTestThread();
}

int32_t ReadStructure(int32_t* Available, int32_t* PassA, int32_t* ErrorCodeA, int32_t* PassB, int32_t* ErrorCodeB,
                      int32_t* PassC, int32_t* ErrorCodeC, int32_t* PassD, int32_t* ErrorCodeD, char* StringA,
                      char* StringB, char* StringC, char* StringD, char* StringE, char* StringF, char* StringG,
                      char* StringH, char* StringI, char* StringJ, char* StringPath) {
    return JobApi::Library().ReadStructure({
        .available = Available,
        .numbers = {PassA, ErrorCodeA, PassB, ErrorCodeB, PassC, ErrorCodeC, PassD, ErrorCodeD},
        .texts = {StringA, StringB, StringC, StringD, StringE, StringF, StringG, StringH, StringI, StringJ},
        .path = StringPath,
    });
}

}  // extern "C"
