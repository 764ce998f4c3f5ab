#pragma once
// CDravikComm: one connection to one tester through the link library. It
// finds the tester's port, creates the device with its two signal
// callbacks, brings the tester into remote mode, sends commands, sorts the
// tester's replies by sequence number and test state, receives measurement
// protocols into files, writes the D-channel trace and reports everything to
// its owner as CommEvents.
//
// Locking: the connection has no lock of its own. Its owner issues every
// command while holding `ConnectionContext::lock`, and the signal callbacks
// take the same (re-entrant) lock for their whole run, so the connection's
// state and every delivery are serialised with the owner. A callback for a
// connection being destroyed gives up waiting for the lock and returns, so
// the destructor may close the device while holding it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "devlink/connection/link.h"
#include "devlink/connection/measurement_files.h"
#include "devlink/connection/wire.h"
#include "devlink/devlink.h"
#include "devlink/profile.h"
#include "platform/clock.h"

namespace devlink {

enum class TestState : std::int32_t {
    StoredTestSent = 0,     // reply or measurement protocol awaited
    ConfigurationSent = 1,
    TestStored = 2,         // not yet sent
    TestRunning = 3,
    BreakSent = 4,
    Idle = 7,
};

struct ConnectionContext {
    const Profile& profile;
    Link& link;
    std::recursive_mutex& lock;  // the owner's lock
    FileFactory files;
    platform::Clock& clock;      // the local time in generated file names
};

// Device id, link state and port.
class CDravikComm_Common {
protected:
    explicit CDravikComm_Common(ConnectionContext context) : context_(std::move(context)) {}
    bool SameDevice(DeviceIdValue id) const;

    ConnectionContext context_;
    DeviceIdValue deviceId_ = 0;  // 0: no device
    bool linkUp_ = false;         // the last link status reported status 1
    std::int32_t port_ = -1;      // -1: no device was created
};

// The D-channel trace.
class CDravikComm_QDV : public CDravikComm_Common {
public:
    // Starts a trace in `folder` (the user's scratch folder when null); 1 or 0.
    int CreateTrace(const char* folder);
    // Discards a running trace; 0 only when it cannot be closed.
    int CancelTrace();
    // Saves the running trace as `path` and ends it; 0 when it cannot be saved or closed.
    int SaveTrace(const char* path);

protected:
    explicit CDravikComm_QDV(ConnectionContext context);
    void TraceSignal(const SignalRecord& record);

private:
    std::unique_ptr<TraceRecorder> trace_;
    std::string traceFile_;  // the trace's own scratch file
};

// The measurement-file part: where the next protocol goes and what receives it.
class CDravikComm_VTM {
protected:
    explicit CDravikComm_VTM(const FileFactory& files);

    std::string targetPath_;        // empty: a name of our own is made
    bool targetGenerated_ = false;  // targetPath_ names a file reserved by us
    std::unique_ptr<ProtocolReceiver> protocol_;
    std::unique_ptr<StructureReceiver> structure_;
    HeaderTexts headerTexts_{};     // always empty here
    std::int32_t transferVersion_ = 0;
};

class CDravikComm final : public CDravikComm_QDV, private CDravikComm_VTM {
public:
    // Finds the device of `port` and creates it. Success shows in PortNumber() > 0.
    CDravikComm(ConnectionContext context, std::int32_t port, const MessageSink* window, std::uint32_t message,
                CommCallback callback, std::intptr_t user, std::uint8_t option);
    // Cancels a running trace, breaks a running test and closes the device.
    ~CDravikComm();
    CDravikComm(const CDravikComm&) = delete;
    CDravikComm& operator=(const CDravikComm&) = delete;

    std::int32_t PortNumber() const { return port_; }

    // Commands. Each returns 1 when sent (or accepted), 0 when refused in
    // this state or when the link did not take it; a refused command leaves
    // the test state as it was.
    int CreateTest(const TestBlock& block);
    int StartTest();
    int BreakTest();
    int SetupLine(const LineSetup& setup);
    int BreakConfiguration();
    int SetupTermination(std::int32_t on, std::int32_t value);
    // `path`, when given, becomes the target of the next measurement protocol
    // before the command is tested.
    int StoredTestCommand(const TrCommand& command, const char* path = nullptr);
    int CleanUp();

    // For tests and the owner's checks.
    TestState State() const { return state_; }
    bool Remote() const { return remote_; }
    std::uint8_t Sequence() const { return sequence_; }

private:
    static std::int32_t TraceCallback(std::uintptr_t user, DeviceIdValue id, const SignalRecord* record);
    static std::int32_t MeasurementCallback(std::uintptr_t user, DeviceIdValue id, const SignalRecord* record);
    // The owner's lock, or nothing when this connection is being destroyed.
    std::unique_lock<std::recursive_mutex> EnterCallback();

    void FindDevice(std::int32_t port, const MessageSink* window, std::uint32_t message);
    void OnTraceSignal(const SignalRecord& record);
    void OnIdentification(std::span<const std::uint8_t> data, const SignalRecord& record);
    bool TakeRemoteReply(std::span<const std::uint8_t> data);
    void RouteReply(std::span<const std::uint8_t> data);
    void SetRemote(bool remote);

    // Measurement protocols.
    void OnMeasurementSignal(const SignalRecord& record);
    void BeginProtocol(std::span<const std::uint8_t> data);
    void NextChunk(std::span<const std::uint8_t> data);
    void CompleteProtocol();
    bool StructureTransfer() const;  // the protocol under way goes into a structure file
    void EndProtocol(bool saved);
    std::string GeneratedTarget();

    bool Send(std::span<const std::uint8_t> data);
    void Deliver(CommEvent& event);
    void DeliverConnection(std::int32_t kind, const std::string& text = {});
    void DeliverBody(std::int32_t type, const wire::ReplyBody& body);

    std::atomic<bool> closing_{false};
    wire::Identification identification_{};
    const MessageSink* ownerWindow_ = nullptr;
    std::uint32_t ownerMessage_ = 0;
    bool remote_ = false;
    CommCallback callback_;
    std::intptr_t user_;
    std::uint8_t option_;
    CommEvent mailbox_{};
    std::uint8_t sequence_ = 0;
    TestState state_ = TestState::Idle;
    std::size_t testLength_ = 0;
    std::array<std::uint8_t, TEST_BLOCK_SIZE> testCopy_{};
    bool lineSet_ = false;
    LineSetup lineSetup_{};
};

}  // namespace devlink
