/*
 * Maps opaque handles to connections and forwards each call to the connection found. Open puts a
 * working connection in the list, Find checks a handle against that list, and Close takes it out
 * and destroys it. The forwarding functions go through Find first, so a null or closed handle
 * yields a fixed result instead of a call through a bad pointer.
 */
#include "devlink/handles/kelmor_devlink.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace devlink {
namespace {

constexpr const char* kHandleVersion = "1.00";
constexpr std::int32_t kNoVersion = -1;
constexpr std::uint8_t kNoOption = 0;

}  // namespace

// The count limits the comparison: "1.05" with a count of 3 gives 0, while a count of 4 gives a
// positive value. A count above 4 is fine, because strncmp stops at the terminator.
std::int32_t CKelmorDevlink::Version(std::int32_t count, const char* text) {
    if (count <= 0 || text == nullptr) return kNoVersion;
    // strncmp compares as unsigned bytes.
    return std::strncmp(text, kHandleVersion, static_cast<std::size_t>(count));
}

CDravikComm* CKelmorDevlink::Open(std::int32_t port, const MessageSink* window, std::uint32_t message,
                                  CommCallback callback, std::intptr_t user) {
    // The nothrow form turns a failed allocation into a null result.
    auto* comm = new (std::nothrow) CDravikComm(context_, port, window, message, callback, user, kNoOption);
    if (comm == nullptr) return nullptr;
    // The constructor cannot return an error, so a port number of 0 or less marks a connection
    // without a device. It is destroyed before it is ever listed, and its address never becomes a
    // handle.
    if (comm->PortNumber() <= 0) {
        delete comm;
        return nullptr;
    }
    connections_.push_back(comm);
    return comm;
}

CDravikComm* CKelmorDevlink::Find(const void* handle) const {
    if (handle == nullptr) return nullptr;
    // Only pointer values are compared and the handle is not dereferenced, so a handle whose
    // connection is gone can be looked up. The search is linear in the number of open connections.
    const auto it = std::find(connections_.begin(), connections_.end(), handle);
    return it == connections_.end() ? nullptr : *it;
}

std::int32_t CKelmorDevlink::Close(const void* handle) {
    CDravikComm* comm = Find(handle);
    if (comm == nullptr) return 0;
    // The entry leaves the list before the object is destroyed, so Find cannot return a dangling
    // pointer. Closing the same handle twice finds nothing the second time and also gives 0.
    connections_.remove(comm);
    delete comm;
    return 0;
}

// An unknown handle gives 1 here and in SetupTermination, but 0 in the other forwarding functions.
// Callers that test for 0 depend on this difference.
std::int32_t CKelmorDevlink::CleanUp(const void* handle) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr ? 1 : comm->CleanUp();
}

// A null setup gives the same 0 as an unknown handle, since the connection takes the setup by
// reference and must not get a null one.
std::int32_t CKelmorDevlink::SetupLine(const void* handle, const LineSetup* setup) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr || setup == nullptr ? 0 : comm->SetupLine(*setup);
}

std::int32_t CKelmorDevlink::SetupTermination(const void* handle, std::int32_t on, std::int32_t value) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr ? 1 : comm->SetupTermination(on, value);
}

std::int32_t CKelmorDevlink::BreakConfiguration(const void* handle) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr ? 0 : comm->BreakConfiguration();
}

std::int32_t CKelmorDevlink::CreateTest(const void* handle, const TestBlock* block) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr || block == nullptr ? 0 : comm->CreateTest(*block);
}

std::int32_t CKelmorDevlink::StartTest(const void* handle) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr ? 0 : comm->StartTest();
}

std::int32_t CKelmorDevlink::BreakTest(const void* handle) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr ? 0 : comm->BreakTest();
}

std::int32_t CKelmorDevlink::GetTestResult(const void*) {
    return 0;
}

// The folder is passed on as it comes, null included; TraceOn in the connection jobs relies on
// that.
std::int32_t CKelmorDevlink::QDVCreate(const void* handle, const char* folder) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr ? 0 : comm->CreateTrace(folder);
}

std::int32_t CKelmorDevlink::QDVCancel(const void* handle) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr ? 0 : comm->CancelTrace();
}

std::int32_t CKelmorDevlink::QDVSave(const void* handle, const char* path) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr ? 0 : comm->SaveTrace(path);
}

std::int32_t CKelmorDevlink::StoredTest(const void* handle, const TrCommand* command) {
    CDravikComm* comm = Find(handle);
    return comm == nullptr || command == nullptr ? 0 : comm->StoredTestCommand(*command);
}

std::int32_t CKelmorDevlink::UploadTR(const void* handle, const TrCommand* command, const char* path) {
    CDravikComm* comm = Find(handle);
    // A null path becomes an empty string, so the connection gets a valid text in either case.
    if (comm == nullptr || command == nullptr) return 0;
    // The path goes to the connection before the command is tested.
    return comm->StoredTestCommand(*command, path != nullptr ? path : "");
}

}  // namespace devlink
