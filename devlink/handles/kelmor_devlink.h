#pragma once
// CKelmorDevlink: the connections opened through the handle functions. A
// handle is a connection pointer; it is valid while it is in the list, and
// every function treats an unlisted handle like a null one.
//
// The functions take no lock: the caller holds the connection context's
// lock around each of them (the library's exports do so).
#include <cstdint>
#include <list>

#include "devlink/connection/dravik_comm.h"

namespace devlink {

class CKelmorDevlink {
public:
    explicit CKelmorDevlink(ConnectionContext context) : context_(std::move(context)) {}
    // Frees the list; connections still listed are not destroyed.
    virtual ~CKelmorDevlink() = default;
    CKelmorDevlink(const CKelmorDevlink&) = delete;
    CKelmorDevlink& operator=(const CKelmorDevlink&) = delete;

    // Compares at most `count` bytes of `text` with "1.00": 0 when equal;
    // -1 without a count or a text.
    static std::int32_t Version(std::int32_t count, const char* text);

    // A new connection, or null when no device could be created for `port`.
    CDravikComm* Open(std::int32_t port, const MessageSink* window, std::uint32_t message, CommCallback callback,
                      std::intptr_t user = 0);
    // Forgets and destroys the connection; 0 always.
    std::int32_t Close(const void* handle);
    CDravikComm* Find(const void* handle) const;
    std::size_t Count() const { return connections_.size(); }

    std::int32_t CleanUp(const void* handle);
    std::int32_t SetupLine(const void* handle, const LineSetup* setup);
    std::int32_t SetupTermination(const void* handle, std::int32_t on, std::int32_t value);
    std::int32_t BreakConfiguration(const void* handle);
    std::int32_t CreateTest(const void* handle, const TestBlock* block);
    std::int32_t StartTest(const void* handle);
    std::int32_t BreakTest(const void* handle);
    std::int32_t GetTestResult(const void* handle);
    std::int32_t QDVCreate(const void* handle, const char* folder);
    std::int32_t QDVCancel(const void* handle);
    std::int32_t QDVSave(const void* handle, const char* path);
    // ClearTR and UploadTRL: one function under two names.
    std::int32_t StoredTest(const void* handle, const TrCommand* command);
    std::int32_t UploadTR(const void* handle, const TrCommand* command, const char* path);

private:
    ConnectionContext context_;
    std::list<CDravikComm*> connections_;
};

}  // namespace devlink
