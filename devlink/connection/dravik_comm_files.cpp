// The connection's files: measurement protocols received from the tester,
// and the D-channel trace.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "devlink/connection/dravik_comm.h"
#include "devlink/connection/scratch_folder.h"
#include "platform/byte_order.h"

namespace devlink {
namespace {

constexpr int kFirstPlainVersion = 2;
constexpr int kLastPlainVersion = 4;
constexpr int kStructureVersion = 5;
constexpr std::size_t kStructureChunkHead = 4;   // version bytes ahead of the first chunk's records
constexpr std::size_t kStructureChunkTrail = 2;  // not part of the records
// Gives 0 to 999, which fits the three digits of the "%.3d" in the generated name.
constexpr int kRandomNameRange = 1000;
constexpr int kNameAttempts = 20;
constexpr int kCentury = 100;

constexpr std::size_t kSavedSignalBuffer = 2069;
// The trace's head row: the device id, then the port's and the tester's texts.
constexpr std::size_t kTraceDeviceIdField = 0;
constexpr std::size_t kTracePortTextField = 4;
// The two text fields follow the 4-byte id directly: 4 + 28 + 28 fills the 60 bytes of
// TraceHeadRow exactly, so a wider field would run past the row.
constexpr std::size_t kTraceTextField = 28;
constexpr const char* kTracePrefix = "qdv";

std::string CantSaveText(const std::string& path) {
    char text[COMM_PATH_SIZE];
    std::snprintf(text, sizeof text, "<!> can't save vtm file '%s'", path.c_str());
    return text;
}

}  // namespace

// ---- measurement protocols ----

void CDravikComm::OnMeasurementSignal(const SignalRecord& record) {
    // Signals of another device must not touch the running transfer.
    if (!SameDevice(record.deviceId)) return;
    const std::span<const std::uint8_t> data = wire::SignalBytes(record);
    switch (record.code) {
    case PC_MEASURE_PROTOCOL:
        return BeginProtocol(data);
    case PC_MEASURE_PROTOCOL_CF_STATUS:
        return NextChunk(data);
    // Any other code breaks the transfer off; the event then reports that nothing was saved.
    default:
        return EndProtocol(false);
    }
}

void CDravikComm::BeginProtocol(std::span<const std::uint8_t> data) {
    // An empty first chunk counts as version 0, which matches neither the plain range nor the
    // structure version.
    transferVersion_ = data.empty() ? 0 : data[0];
    // A target that is already set is kept; only an empty one gets a generated name, whose file
    // exists from here on and must be removed if nothing is saved.
    if (targetPath_.empty()) targetPath_ = GeneratedTarget();
    // Without structure files every first chunk goes to the protocol object, whatever its version.
    const bool plain = (transferVersion_ >= kFirstPlainVersion && transferVersion_ <= kLastPlainVersion) ||
                       !context_.profile.structureProtocols;
    if (plain && protocol_) {
        protocol_->Reset();
        protocol_->SetHeaderStrings(headerTexts_);
        protocol_->AddFirstChunk(data);
        return;
    }
    if (StructureTransfer() && structure_) {
        structure_->Reset();
        structure_->SetStrings(headerTexts_);
        // Four bytes go at the front and two at the end: a 106-byte chunk hands on 100 bytes, and
        // one of 6 bytes or fewer an empty span, which also keeps the unsigned subtraction from
        // wrapping.
        const std::size_t cut = kStructureChunkHead + kStructureChunkTrail;
        const auto records = data.size() > cut ? data.subspan(kStructureChunkHead, data.size() - cut)
                                               : std::span<const std::uint8_t>{};
        structure_->AddChunk(records);
        // A short protocol can be whole after its first chunk, with no status signal to follow.
        if (structure_->State() == kProtocolComplete) CompleteProtocol();
        return;
    }
    // Version 0 makes StructureTransfer() false, so the rejected transfer leaves no structure
    // version behind.
    transferVersion_ = 0;
    EndProtocol(false);
}

bool CDravikComm::StructureTransfer() const {
    return context_.profile.structureProtocols && transferVersion_ == kStructureVersion;
}

// Later chunks go on uncut, to the object that the version in the first chunk chose. A result of 0
// from AddChunk ends the transfer without a file.
void CDravikComm::NextChunk(std::span<const std::uint8_t> data) {
    if (!StructureTransfer()) {
        if (!protocol_ || protocol_->AddChunk(data) == 0) return EndProtocol(false);
        if (protocol_->State() == kProtocolComplete) CompleteProtocol();
        return;
    }
    if (!structure_ || structure_->AddChunk(data) == 0) return EndProtocol(false);
    if (structure_->State() == kProtocolComplete) CompleteProtocol();
}

// Expects the object chosen by StructureTransfer() to exist; callers have used it just before. The
// object is reset whether or not the file could be written.
void CDravikComm::CompleteProtocol() {
    bool saved = false;
    if (StructureTransfer()) {
        saved = structure_->Write(targetPath_);
        structure_->Reset();
    } else {
        saved = protocol_->Save(targetPath_);
        protocol_->Reset();
    }
    if (!saved) {
        // The order matters: the file is removed while targetPath_ still names it, then the flag
        // is cleared so that EndProtocol does not try to remove a file named by the error text.
        // That text travels to the receiver in the event's path field with saved = 0.
        if (targetGenerated_) std::remove(targetPath_.c_str());
        targetGenerated_ = false;
        targetPath_ = CantSaveText(targetPath_);
    }
    EndProtocol(saved);
}

void CDravikComm::EndProtocol(bool saved) {
    if (state_ == TestState::StoredTestSent) state_ = TestState::Idle;
    // A name reserved for a protocol that brought no file goes again.
    if (!saved && targetGenerated_) std::remove(targetPath_.c_str());
    CommEvent event{};
    event.type = COMM_FILE_ENDED;
    // One byte stays free, and since the event starts zeroed, a path cut to COMM_PATH_SIZE - 1
    // characters is still terminated.
    const std::size_t n = std::min(targetPath_.size(), std::size_t{COMM_PATH_SIZE - 1});
    std::memcpy(event.path, targetPath_.data(), n);
    event.saved = saved ? 1 : 0;
    // The event holds its own copy, so the target is cleared before Deliver and the next transfer
    // starts without a name.
    targetPath_.clear();
    targetGenerated_ = false;
    Deliver(event);
}

// A new file in the user's scratch folder named by the local time and a
// random number, made exclusively so that nothing else can be behind it.
std::string CDravikComm::GeneratedTarget() {
    const std::optional<std::string> folder = ScratchFolder();
    if (!folder) return {};
    // Seeded once per thread, then continued from call to call.
    static thread_local std::minstd_rand random{std::random_device{}()};
    const platform::LocalTime now = context_.clock.LocalNow();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const int number = static_cast<int>(random() % kRandomNameRange);
        char name[COMM_PATH_SIZE];
        // Year 2024, month 3, day 5, time 14:07:09 and number 42 give "24-03-05_14.07.09.042.VTM"
        // behind the folder. The time is read once, so attempts differ only in the number.
        std::snprintf(name, sizeof name, "%s%.2d-%.2d-%.2d_%.2d.%.2d.%.2d.%.3d.VTM", folder->c_str(),
                      now.year % kCentury, now.month, now.day, now.hour, now.minute, now.second, number);
        if (CreateExclusive(name)) {
            // Set only once the file exists, because the flag is what permits CompleteProtocol and
            // EndProtocol to delete it.
            targetGenerated_ = true;
            return name;
        }
    }
    return {};
}

// ---- trace ----

CDravikComm_QDV::CDravikComm_QDV(ConnectionContext context)
    : CDravikComm_Common(std::move(context)), trace_(context_.files.trace ? context_.files.trace() : nullptr) {}

void CDravikComm_QDV::TraceSignal(const SignalRecord& record) {
    if (trace_ && trace_->IsOpen()) trace_->AppendRecord(record);
}

// Returns 0 without changing anything when a trace is already open. The file is first reserved
// under a unique name, then opened by the recorder.
int CDravikComm_QDV::CreateTrace(const char* folder) {
    if (!trace_ || trace_->IsOpen()) return 0;
    std::string where;
    if (folder != nullptr) {
        where = folder;
        // An empty folder text stays empty, which places the file in the current directory; only a
        // null pointer selects the scratch folder.
        if (!where.empty() && where.back() != '/') where += '/';
    } else {
        const std::optional<std::string> scratch = ScratchFolder();
        if (!scratch) return 0;
        where = *scratch;
    }
    const std::optional<std::string> name = CreateUniqueFile(where, kTracePrefix);
    if (!name) return 0;

    TraceHeadRow head{};
    platform::PutU32(head, kTraceDeviceIdField, deviceId_);
    std::snprintf(reinterpret_cast<char*>(head.data() + kTracePortTextField), kTraceTextField, "COM %d", port_);
    std::snprintf(reinterpret_cast<char*>(head.data() + kTracePortTextField + kTraceTextField), kTraceTextField, "0");
    if (!trace_->Open(*name, head)) {
        // CreateUniqueFile has already made the file, so a failed open would leave an empty one
        // behind.
        std::remove(name->c_str());
        return 0;
    }
    traceFile_ = *name;

    // A trace begun on a running link missed the device information, so the link's saved copy is
    // put in as its first record.
    if (linkUp_) {
        std::array<std::uint8_t, kSavedSignalBuffer> saved{};
        if (context_.link.GetSavedSignal(deviceId_, PC_DEVICE_INFO_I, saved.data(), saved.size()) != 0) {
            const auto& record = *reinterpret_cast<const SignalRecord*>(saved.data());
            // The length comes from the record itself; one that claims more data than the buffer
            // holds is left out, since appending it would read beyond the array.
            if (X75_SIGNAL_HEADER_SIZE + std::size_t{record.length} <= saved.size()) trace_->AppendRecord(record);
        }
    }
    return 1;
}

// Having no open trace counts as success. If closing fails, traceFile_ is kept so that a later
// call can still remove the file.
int CDravikComm_QDV::CancelTrace() {
    if (!trace_ || !trace_->IsOpen()) return 1;
    if (!trace_->Close()) return 0;
    if (!traceFile_.empty()) std::remove(traceFile_.c_str());
    traceFile_.clear();
    return 1;
}

int CDravikComm_QDV::SaveTrace(const char* path) {
    if (!trace_ || path == nullptr) return 0;
    // The copy must be made before the close, and the working file is deleted only after both
    // succeeded.
    if (!trace_->SaveAs(path) || !trace_->Close()) return 0;
    if (!traceFile_.empty()) std::remove(traceFile_.c_str());
    traceFile_.clear();
    return 1;
}

}  // namespace devlink
