// The C exports of libdevlink.so: each forwards to the library's one
// DevlinkLibrary. The handle functions take the library's lock as the job
// exports do, so a caller of theirs is serialised with the connection's
// callbacks as well.
#include "devlink/connection/link.h"
#include "devlink/connection/measurement_files.h"
#include "devlink/core/job_api.h"
#include "devlink/devlink.h"
#include "devlink/files/notifier.h"
#include "devlink/entry/library_instance.h"
#include "devlink/profile.h"

namespace {

using devlink::CDravikComm;
using devlink::DevlinkLibrary;

// The build chooses the profile: LINTOR_OLD_BUILD makes the old library of old_dlls/.
#if defined(LINTOR_OLD_BUILD) && LINTOR_OLD_BUILD
constexpr const devlink::Profile& kBuildProfile = devlink::kOldBuild;
#else
// Library() hands this one profile both to the DevlinkLibrary and to its file factory, so the two
// agree on the build. It is a reference to a constant, so no copy of the profile is made.
constexpr const devlink::Profile& kBuildProfile = devlink::kNewBuild;
#endif

// The first export that needs the instance builds it, and C++ makes concurrent first callers wait
// for that single construction. The constructor also installs the session hooks in the job API,
// through which a session closes its connection and resets the converter.
DevlinkLibrary& Library() {
    static DevlinkLibrary library(devlink::JobApi::Library(), kBuildProfile, devlink::LibraryLink(),
                                  devlink::LibraryFiles(kBuildProfile));
    return library;
}

// Undoes the cast made in _DVLOpen. It neither checks nor dereferences the handle, so whatever the
// caller passed reaches the handle function as it is.
CDravikComm* Comm(DVLHandle handle) {
    return reinterpret_cast<CDravikComm*>(handle);
}

// Runs one handle function under the library's lock.
template <typename Fn>
auto Locked(Fn fn) {
    DevlinkLibrary& library = Library();
    // The lock has to be a named local: it then lasts until Locked returns, so fn runs and its
    // result is computed under it. An unnamed temporary would be released at the end of this
    // statement.
    auto held = library.api.Hold();
    return fn(library.handles);
}

}  // namespace

extern "C" {

void SetNoticeCallback(NoticeCallback callback, void* context) {
    // The qualifier is needed because the bare name here is the export itself. This call does not
    // touch Library(), so a callback can be set before the instance exists.
    devlink::SetNoticeCallback(callback, context);
}

void TestThread(const MessageSink* sink) {
    Library().api.TestThread(sink);
}

void EndTestThread(void) {
    Library().api.EndTestThread();
}

int32_t ReadStructure(int32_t* Available, int32_t* PassA, int32_t* ErrorCodeA, int32_t* PassB, int32_t* ErrorCodeB,
                      int32_t* PassC, int32_t* ErrorCodeC, int32_t* PassD, int32_t* ErrorCodeD, char* StringA,
                      char* StringB, char* StringC, char* StringD, char* StringE, char* StringF, char* StringG,
                      char* StringH, char* StringI, char* StringJ, char* StringPath) {
    // The order of the pointers is the contract. Pass and ErrorCode alternate from pair A to pair
    // D, and the texts run from StringA to StringJ. Two swapped entries would still compile, since
    // they share a type, but would put values in the wrong caller variables.
    return Library().api.ReadStructure({
        .available = Available,
        .numbers = {PassA, ErrorCodeA, PassB, ErrorCodeB, PassC, ErrorCodeC, PassD, ErrorCodeD},
        .texts = {StringA, StringB, StringC, StringD, StringE, StringF, StringG, StringH, StringI, StringJ},
        .path = StringPath,
    });
}

void RequestDLLVersion(void) {
    Library().jobs.RequestDLLVersion();
}

void RequestOpenCommport(int32_t port) {
    Library().jobs.RequestOpenCommport(port);
}

void SetConfiguration(const char* bus, int32_t noTermination, const char* b1Number, const char* b2Number,
                      const char* speechNumber) {
    Library().jobs.SetConfiguration(bus, noTermination, b1Number, b2Number, speechNumber);
}

void Break(void) {
    Library().jobs.Break();
}

void DetectLine(void) {
    Library().jobs.DetectLine();
}

// Only the line type is used. The seven unnamed parameters stay in the signature because callers
// pass eight arguments.
void SetupLine(int32_t lineType, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    Library().jobs.SetupLine(lineType);
}

void UploadTRL(void) {
    Library().jobs.UploadTRL();
}

void UploadTR(const char* entry, const char* targetPath) {
    Library().jobs.UploadTR(entry, targetPath);
}

void ClearTR(const char* entry) {
    Library().jobs.ClearTR(entry);
}

void TraceOn(const char* path) {
    Library().jobs.TraceOn(path);
}

void TraceOff(void) {
    Library().jobs.TraceOff();
}

// Accepts the text and drops it, without building the library instance.
void DVLTRACE(const char*) {}

// The speech call belongs to the conversion jobs, not to the test requests, so it shares one
// object with the two conversion exports below.
int32_t SpeechCall(void) {
    return Library().convert.SpeechCall();
}

int32_t ConvertVtm2Lnt(const char* path) {
    return Library().convert.ConvertVtm2Lnt(path);
}

int32_t DoConvertVtm2Lnt(int32_t action, int32_t /*ignored*/) {
    return Library().convert.DoConvertVtm2Lnt(action);
}

void Layer1(void) {
    Library().tests.Layer1();
}

void Layer2(void) {
    Library().tests.Layer2();
}

// When the tester reports the call as up, the reply decoder releases it and waits for a second
// report before the job ends. The caller therefore gets a result only after the release, or on a
// failure.
void DataCall(int32_t direction) {
    Library().tests.DataCall(direction);
}

void Service(int32_t kind, int32_t value, int32_t templateIndex) {
    Library().tests.Service(kind, value, templateIndex);
}

void Supplimentary(int32_t code, int32_t bearerKind, const char* number, const char* userText) {
    Library().tests.Supplimentary(code, bearerKind, number, userText);
}

// One request can bring many results: each interim report posts one and leaves the job running,
// and the final report ends it.
void BERT(int32_t channel, int32_t serviceIndex, const char* duration, int32_t patternIndex, const char* userPattern,
          const char* number) {
    Library().tests.BERT(channel, serviceIndex, duration, patternIndex, userPattern, number);
}

// Results of the forwarding jobs come in two forms, told apart by StringA: "14" for each
// forwarding entry and "15" for the closing status that ends the job.
void CFI(const char* number) {
    Library().tests.CFI(number);
}

void CFI_Delete(int32_t forwardType, int32_t service, const char* number) {
    Library().tests.CFI_Delete(forwardType, service, number);
}

void CFI_Provide(int32_t forwardType, int32_t service, const char* number, const char* forwardTo) {
    Library().tests.CFI_Provide(forwardType, service, number, forwardTo);
}

// Version is a static function, so this export needs no handle, no lock and no library instance.
int32_t _DVLVersion(int32_t count, const char* text) {
    return devlink::CKelmorDevlink::Version(count, text);
}

DVLHandle _DVLOpen(int32_t port, const MessageSink* window, uint32_t message, CommCallback callback) {
    return Locked([&](auto& handles) {
        // The handle is the connection pointer itself in another type. What Open returns goes back
        // unchanged, a null pointer included.
        return reinterpret_cast<DVLHandle>(handles.Open(port, window, message, callback));
    });
}

int32_t _DVLClose(DVLHandle handle) {
    // The job API's session hook closes its connection through this same Close, so both ways of
    // closing share one path in the handle functions.
    return Locked([&](auto& handles) { return handles.Close(Comm(handle)); });
}

int32_t _DVLCleanUp(DVLHandle handle) {
    return Locked([&](auto& handles) { return handles.CleanUp(Comm(handle)); });
}

int32_t _DVLSetupLine(DVLHandle handle, const LineSetup* setup) {
    return Locked([&](auto& handles) { return handles.SetupLine(Comm(handle), setup); });
}

// The spelling of the exported name is part of the binary interface: callers link to it by this
// name, while the method behind it is spelled differently.
int32_t _DVLSetupTermintation(DVLHandle handle, int32_t on, int32_t value) {
    return Locked([&](auto& handles) { return handles.SetupTermination(Comm(handle), on, value); });
}

int32_t _DVLBreakConfiguration(DVLHandle handle) {
    return Locked([&](auto& handles) { return handles.BreakConfiguration(Comm(handle)); });
}

int32_t _DVLCreateTest(DVLHandle handle, const TestBlock* block) {
    return Locked([&](auto& handles) { return handles.CreateTest(Comm(handle), block); });
}

int32_t _DVLStartTest(DVLHandle handle) {
    return Locked([&](auto& handles) { return handles.StartTest(Comm(handle)); });
}

int32_t _DVLBreakTest(DVLHandle handle) {
    return Locked([&](auto& handles) { return handles.BreakTest(Comm(handle)); });
}

int32_t _DVLGetTestResult(DVLHandle handle) {
    return Locked([&](auto& handles) { return handles.GetTestResult(Comm(handle)); });
}

int32_t _DVLQDVCreate(DVLHandle handle, const char* folder) {
    return Locked([&](auto& handles) { return handles.QDVCreate(Comm(handle), folder); });
}

int32_t _DVLQDVCancel(DVLHandle handle) {
    return Locked([&](auto& handles) { return handles.QDVCancel(Comm(handle)); });
}

int32_t _DVLQDVSave(DVLHandle handle, const char* path) {
    return Locked([&](auto& handles) { return handles.QDVSave(Comm(handle), path); });
}

int32_t _DVLClearTR(DVLHandle handle, const TrCommand* command) {
    // Makes the same StoredTest call as _DVLUploadTRL. At this layer the command block alone tells
    // clearing from listing, so the caller must fill it to match the export it uses.
    return Locked([&](auto& handles) { return handles.StoredTest(Comm(handle), command); });
}

int32_t _DVLUploadTRL(DVLHandle handle, const TrCommand* command) {
    return Locked([&](auto& handles) { return handles.StoredTest(Comm(handle), command); });
}

int32_t _DVLUploadTR(DVLHandle handle, const TrCommand* command, const char* path) {
    // Has its own method instead of StoredTest because an upload also needs the path.
    return Locked([&](auto& handles) { return handles.UploadTR(Comm(handle), command, path); });
}

}  // extern "C"
