/*
 * Runs the dialogue with one tester from opening its device to closing it. The link calls two
 * static callbacks, which take the owner's lock and pass the signal to the connection. A tester's
 * identification is answered with the remote-on command, a matching version reply then turns
 * remote mode on, and test replies are sorted by sequence number and test state. A test goes
 * through CreateTest and StartTest, and a final reply brings state_ back to Idle. Results leave
 * through Deliver, by callback or as a posted message.
 */
#include "devlink/connection/dravik_comm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "devlink/connection/reply_layout.h"
#include "platform/byte_order.h"

namespace devlink {
namespace {

constexpr std::uint32_t kDeviceListEntries = 32;
constexpr std::size_t kDeviceIdBytes = 4;
// How often a waiting callback looks whether its connection is being destroyed.
constexpr auto kCallbackLockPoll = std::chrono::microseconds(200);


template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    // A longer text is cut to N - 1 characters, which keeps room for the closing zero.
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

bool CDravikComm_Common::SameDevice(DeviceIdValue id) const {
    // Byte 2, counted from the low end, is masked out, so 0x01AA0203 and 0x01BB0203 count as the
    // same device.
    constexpr DeviceIdValue kComparedBytes = 0xFF00FFFF;  // bytes 0, 1 and 3
    return (id & kComparedBytes) == (deviceId_ & kComparedBytes);
}

CDravikComm_VTM::CDravikComm_VTM(const FileFactory& files)
    : protocol_(files.protocol ? files.protocol() : nullptr),
      structure_(files.structure ? files.structure() : nullptr) {}

// The bases are built in order: the first takes over the moved context, so the second must read
// the files from context_ and not from the parameter.
CDravikComm::CDravikComm(ConnectionContext context, std::int32_t port, const MessageSink* window,
                         std::uint32_t message, CommCallback callback, std::intptr_t user, std::uint8_t option)
    : CDravikComm_QDV(std::move(context)),
      CDravikComm_VTM(context_.files),
      callback_(callback),
      user_(user),
      option_(option) {
    FindDevice(port, window, message);
}

CDravikComm::~CDravikComm() {
    // Callbacks waiting for the owner's lock give up from here on.
    closing_.store(true);
    // The trace and the test are ended while deviceId_ is still set, because BreakTest addresses
    // its command to that device. In states with no running test BreakTest sends nothing.
    CancelTrace();
    if (state_ != TestState::Idle) BreakTest();
    if (deviceId_ != 0) {
        context_.link.CloseDevice(deviceId_);
        deviceId_ = 0;
    }
}

void CDravikComm::FindDevice(std::int32_t port, const MessageSink* window, std::uint32_t message) {
    if (context_.profile.askLinkVersion) context_.link.Version();  // the older link expects it; its answer is not needed
    const std::size_t recordSize = context_.profile.deviceRecordSize;
    std::vector<std::uint8_t> devices(recordSize * kDeviceListEntries, 0);
    std::uint32_t count = context_.link.GetDevices(devices.data(), kDeviceListEntries);
    // A larger count would lead the loop past the end of the buffer, which holds 32 records.
    if (count > kDeviceListEntries) count = kDeviceListEntries;

    // Deliveries may start inside CreateDevice.
    ownerWindow_ = window;
    ownerMessage_ = message;
    // Goes from the last entry to the first; when CreateDevice returns 0, the search goes on to
    // the next entry with this port.
    for (std::uint32_t i = count; i-- > 0;) {
        const DeviceIdValue id = platform::GetU32(std::span(devices).subspan(i * recordSize, kDeviceIdBytes), 0);
        if (static_cast<std::int32_t>(DeviceIdPort(id)) != port) continue;
        port_ = port;
        // Set before CreateDevice, since a signal delivered inside that call is compared with
        // deviceId_ and dropped if it differs.
        deviceId_ = id;
        const auto self = reinterpret_cast<std::uintptr_t>(this);
        if (context_.link.CreateDevice(id, self, &TraceCallback, &MeasurementCallback) != 0) return;
    }
    // No entry could be created, so the fields set for the attempts are cleared and the destructor
    // finds no device to close.
    port_ = -1;
    deviceId_ = 0;
    ownerWindow_ = nullptr;
    ownerMessage_ = 0;
}

std::unique_lock<std::recursive_mutex> CDravikComm::EnterCallback() {
    // Polls rather than blocks: if the destroying thread holds the lock while CloseDevice waits
    // for this callback, a blocked callback would never return. Callers must test owns_lock, since
    // giving up yields a lock object that holds nothing.
    std::unique_lock held(context_.lock, std::defer_lock);
    for (;;) {
        if (closing_.load()) return {};
        if (held.try_lock()) break;
        std::this_thread::sleep_for(kCallbackLockPoll);
    }
    // The destroying thread may be this one, inside CloseDevice.
    if (closing_.load()) held.unlock();
    return held;
}

std::int32_t CDravikComm::TraceCallback(std::uintptr_t user, DeviceIdValue, const SignalRecord* record) {
    auto* self = reinterpret_cast<CDravikComm*>(user);
    if (self == nullptr || record == nullptr) return 0;
    const auto held = self->EnterCallback();
    if (held.owns_lock()) self->OnTraceSignal(*record);
    return 0;
}

std::int32_t CDravikComm::MeasurementCallback(std::uintptr_t user, DeviceIdValue, const SignalRecord* record) {
    auto* self = reinterpret_cast<CDravikComm*>(user);
    if (self == nullptr || record == nullptr) return 0;
    const auto held = self->EnterCallback();
    if (held.owns_lock()) self->OnMeasurementSignal(*record);
    return 0;
}

// ---- signals on the trace callback ----

void CDravikComm::OnTraceSignal(const SignalRecord& record) {
    if (!SameDevice(record.deviceId)) return;
    const std::span<const std::uint8_t> data = wire::SignalBytes(record);
    switch (record.code) {
    case PC_LINK_STATUS_I: {
        const wire::LinkStatus status = wire::DecodeLinkStatus(data);
        // A status that does not end remote mode changes nothing here, not even linkUp_.
        if (!status.endsRemote) return;
        SetRemote(false);
        linkUp_ = status.linkUp;
        return;
    }
    case PC_DEVICE_INFO_I:
        OnIdentification(data, record);
        return;
    case wire::kReplySignal:
        // TakeRemoteReply must look first: it swallows replies below the minimum length, and
        // RouteReply reads the class byte without a length check of its own.
        if (!TakeRemoteReply(data)) RouteReply(data);
        return;
    default:
        TraceSignal(record);
        return;
    }
}

void CDravikComm::OnIdentification(std::span<const std::uint8_t> data, const SignalRecord& record) {
    // The smallest of three sizes is copied: the profile's, the fixed buffer's and the data's.
    // What is left of the buffer is zero.
    const std::size_t keep = std::min(context_.profile.identificationSize, wire::kIdentificationKeep);
    identification_ = wire::ZeroPadded<wire::kIdentificationKeep>(data.first(std::min(keep, data.size())));
    if (wire::IdentificationDeviceType(identification_) != wire::kTesterDeviceType) return;
    if (context_.profile.identityText) DeliverConnection(COMM_IDENTITY_TEXT, wire::IdentityText(identification_));
    // This only asks for remote mode; remote_ turns true when a matching version reply reaches
    // TakeRemoteReply.
    Send(wire::RemoteOnCommand(context_.profile, option_));
    TraceSignal(record);
}

bool CDravikComm::TakeRemoteReply(std::span<const std::uint8_t> data) {
    if (data.size() < wire::kReplyMinimum) return true;  // too short: ignored
    const auto head = wire::ZeroPadded<wire::kReplyBodyOffset>(data);
    switch (head[wire::kReplyClassOffset]) {
    case wire::kReplyVersion: {
        const int version = head[wire::kReplyVersionOffset];
        const int supported = context_.profile.testerProtocolVersion;
        // Only the exact version is accepted. For another one the owner gets a text such as
        // "supported [3] detected [4]", and remote_ stays as it was.
        if (version == supported) {
            SetRemote(true);
        } else {
            char text[COMM_TEXT_SIZE];
            std::snprintf(text, sizeof text, "supported [%d] detected [%d]", supported, version);
            DeliverConnection(COMM_ERROR_TEXT, text);
        }
        return true;
    }
    case wire::kReplyRemoteEnded:
        SetRemote(false);
        return true;
    default:
        return false;
    }
}

void CDravikComm::RouteReply(std::span<const std::uint8_t> data) {
    const std::uint8_t replyClass = data[wire::kReplyClassOffset];
    if (replyClass != wire::kReplyTest && replyClass != wire::kReplyStoredTest) return;
    if (!remote_) return;
    const wire::ReplyBody body = wire::CopyReplyBody(data);
    const std::uint8_t sequence = body[wire::kBodySequence];
    const std::uint8_t code = body[wire::kBodyCode];

    // Unsolicited replies bypass the sequence and state checks and leave the test state alone.
    if (sequence == wire::kSequenceUnsolicited) return DeliverBody(COMM_UNSOLICITED, body);
    // A reply numbered for an earlier command is dropped here, unless it carries the number that
    // fits any command.
    if (sequence != sequence_ && sequence != wire::kSequenceAny) return;
    if (state_ != TestState::Idle && code == wire::kCodeCallNumbers) return DeliverBody(COMM_TEST_REPLY, body);
    // Goes out in any state, even Idle, and does not end a test. With older routing the entry
    // falls through to the switch, where it counts as an interim reply of a running test.
    if (code == wire::kCodeForwardingEntry && !context_.profile.olderReplyRouting)
        return DeliverBody(COMM_TEST_REPLY, body);

    switch (state_) {
    case TestState::StoredTestSent:
        if (replyClass != wire::kReplyStoredTest) return;
        // Idle is set before delivery, here and in the cases below, so that an owner who sends the
        // next command from within the callback is not refused for the state.
        state_ = TestState::Idle;
        return DeliverBody(COMM_STORED_TESTS, body);
    case TestState::ConfigurationSent:
        state_ = TestState::Idle;
        return DeliverBody(COMM_TEST_REPLY, body);
    case TestState::TestRunning:
    case TestState::BreakSent: {
        // Whether a reply is interim (the test goes on) is decided here, once
        // for the connection; the decoders only read the records' values.
        const bool interim = (code == wire::kCodeReport && body[wire::kReportInterim] != 0) ||
                             (context_.profile.olderReplyRouting
                                  ? code == wire::kCodeForwardingEntry
                                  : code == wire::kCodeForwardingStatus16 &&
                                        body[wire::kForwardingStatus16State] != wire::kForwardingStatus16Final);
        // A report with its interim byte set leaves TestRunning or BreakSent in place; the first
        // reply that is not interim ends the test, also after a break.
        if (!interim) state_ = TestState::Idle;
        return DeliverBody(COMM_TEST_REPLY, body);
    }
    case TestState::Idle:
    case TestState::TestStored:
        return;
    }
}

void CDravikComm::SetRemote(bool remote) {
    // A repeat of the same mode is not reported. The flag changes before delivery, so the owner
    // already sees the new mode in Remote().
    if (remote_ == remote) return;
    remote_ = remote;
    DeliverConnection(remote ? COMM_REMOTE_ESTABLISHED : COMM_REMOTE_ENDED);
}

// ---- commands ----

bool CDravikComm::Send(std::span<const std::uint8_t> data) {
    const std::vector<std::uint8_t> signal = wire::BuildSignal(deviceId_, wire::kCommandSignal, data);
    return context_.link.SndSignal(reinterpret_cast<const SignalRecord*>(signal.data())) != 0;
}

int CDravikComm::CreateTest(const TestBlock& block) {
    sequence_ = wire::NextSequence(sequence_);
    testLength_ = wire::TestBlockSendLength(block.type);
    testCopy_ = {};
    // testLength_ must stay within TEST_BLOCK_SIZE, the size of testCopy_; the bytes after it
    // remain zero.
    std::memcpy(testCopy_.data(), &block, testLength_);
    // The caller's first byte gives way to the new sequence number, by which RouteReply later
    // matches the replies.
    testCopy_[0] = sequence_;
    state_ = TestState::TestStored;
    return 1;
}

int CDravikComm::StartTest() {
    if (state_ != TestState::TestStored) return 0;
    // If the link refuses, the state stays TestStored and StartTest can be tried again.
    if (!Send(wire::TestBlockCommand(std::span(testCopy_).first(testLength_)))) return 0;
    state_ = TestState::TestRunning;
    return 1;
}

int CDravikComm::BreakTest() {
    // A second break counts as done without being sent twice.
    if (state_ == TestState::BreakSent) return 1;
    if (state_ != TestState::TestRunning) return 0;
    const std::array<std::uint8_t, 3> breakBlock{sequence_, wire::kTestBreak, 0};
    if (!Send(wire::TestBlockCommand(breakBlock))) return 0;
    state_ = TestState::BreakSent;
    return 1;
}

int CDravikComm::SetupLine(const LineSetup& setup) {
    if (!remote_ || state_ != TestState::Idle) return 0;
    // The new number is stored only after the command was sent, so a failed send leaves sequence_
    // and the matching of replies unchanged.
    const std::uint8_t sequence = wire::NextSequence(sequence_);
    if (!Send(wire::SetupLineCommand(sequence, setup))) return 0;
    sequence_ = sequence;
    lineSetup_ = setup;
    lineSet_ = true;
    state_ = TestState::ConfigurationSent;
    return 1;
}

int CDravikComm::BreakConfiguration() {
    if (state_ != TestState::ConfigurationSent) return 0;
    return Send(wire::BreakConfigurationCommand(sequence_)) ? 1 : 0;
}

int CDravikComm::SetupTermination(std::int32_t on, std::int32_t value) {
    if (state_ != TestState::Idle) return 0;
    // Uses the current sequence number without advancing it, so the reply is matched against the
    // number of the command before.
    if (!Send(wire::TerminationCommand(sequence_, static_cast<std::uint8_t>(on), static_cast<std::uint8_t>(value))))
        return 0;
    state_ = TestState::ConfigurationSent;
    return 1;
}

int CDravikComm::StoredTestCommand(const TrCommand& command, const char* path) {
    // Stored ahead of the checks, so the new target stays even if the command is refused; null
    // keeps the earlier target.
    if (path != nullptr) {
        targetPath_ = path;
        targetGenerated_ = false;
    }
    if (!remote_ || state_ != TestState::Idle) return 0;
    const std::uint8_t sequence = wire::NextSequence(sequence_);
    if (!Send(wire::StoredTestCommand(sequence, command.command, command.index))) return 0;
    sequence_ = sequence;
    state_ = TestState::StoredTestSent;
    return 1;
}

int CDravikComm::CleanUp() {
    // Only forgets what was awaited; nothing is sent to the tester.
    state_ = TestState::Idle;
    return 1;
}

// ---- delivery ----

void CDravikComm::Deliver(CommEvent& event) {
    // The callback wins when both are given; with neither, the event is dropped.
    if (callback_ != nullptr) {
        callback_(&event, user_);
    } else if (ownerWindow_ != nullptr) {
        // The event is a local of the caller and the message carries no data, so a copy is kept in
        // the connection first.
        mailbox_ = event;
        platform::PostTo(ownerWindow_, ownerMessage_, 0, 0);
    }
}

void CDravikComm::DeliverConnection(std::int32_t kind, const std::string& text) {
    CommEvent event{};
    event.type = COMM_CONNECTION;
    event.connection.kind = kind;
    CopyText(event.connection.text, text);
    Deliver(event);
}

void CDravikComm::DeliverBody(std::int32_t type, const wire::ReplyBody& body) {
    CommEvent event{};
    event.type = type;
    // Points into the caller's reply and is no copy; a callback must copy what it needs after it
    // returns.
    event.body = body.data();
    Deliver(event);
}

}  // namespace devlink
