// The exported link API. The build chooses the profile: LINTOR_OLD_BUILD
// makes the older tester generation's library from the same sources.
#include "x75port/device/link_api.h"
#include "x75port/entry/bitmap.h"
#include "x75port/x75port.h"

namespace {

#if defined(LINTOR_OLD_BUILD) && LINTOR_OLD_BUILD
constexpr const x75::Profile& kBuildProfile = x75::kOldBuild;
#else
constexpr const x75::Profile& kBuildProfile = x75::kNewBuild;
#endif

// The single LinkApi is built by the first call that comes through here, with the profile chosen
// above, and every later call gets the same object. C++ makes the construction of a function-local
// static thread-safe.
x75::LinkApi& Api() {
    static x75::LinkApi api(kBuildProfile);
    return api;
}

constexpr std::int32_t kNothingToProcess = 0;
constexpr std::int32_t kInitialised = 1;

}  // namespace

extern "C" {

uint32_t Version(void) { return Api().Version(); }
// Views the caller's records as raw bytes; `count` is passed on unchanged.
uint32_t GetDevices(DeviceRecord* buffer, uint32_t count) {
    return Api().GetDevices(reinterpret_cast<std::uint8_t*>(buffer), count);
}
int32_t GetDevName(DeviceIdValue id, char* text, uint32_t size) { return Api().GetDevName(id, text, size); }
// A static member, so this works without creating the LinkApi.
int32_t GetNameOfClass(char* text, uint32_t size) { return x75::LinkApi::GetNameOfClass(text, size); }
// Points at constant storage inside the library: the caller must neither free nor write it, and
// gets no size along with it.
const void* GetBitmap(void) { return x75::kLibraryBitmap; }
int32_t CreateDevice(DeviceIdValue id, uintptr_t userData, SignalCallback trace, SignalCallback measurement) {
    return Api().CreateDevice(id, userData, trace, measurement);
}
int32_t CloseDevice(DeviceIdValue id) { return Api().CloseDevice(id); }
int32_t EnableTracing(DeviceIdValue id, int32_t enable) { return Api().EnableTracing(id, enable); }
int32_t ProcessDevData(void) { return kNothingToProcess; }
// Reports success without touching Api(), so the LinkApi is still created by the first call that
// needs it.
int32_t LkDllInit(void) { return kInitialised; }
int32_t GetSavedSignal(DeviceIdValue id, int32_t code, uint8_t* buffer, int32_t size) {
    return Api().GetSavedSignal(id, code, buffer, size);
}
int32_t SndSignal(const SignalRecord* record) { return Api().SndSignal(record); }

}  // extern "C"
