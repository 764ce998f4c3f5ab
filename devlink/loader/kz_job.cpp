/*
 * Carries a firmware transfer from its start to its outcome by passing events between the port,
 * the file, the device loader and the owner. Received bytes go to identification until a device
 * loader exists, and from then on to that loader, whose send and rate requests return to the port
 * and whose reads and writes go to the file. During a container download a finished part starts
 * the next one, so the owner hears of completion once, at the end. Commands need an identified
 * device and a line that is not lost. Flags, counters and the device pointer are atomic because
 * several threads touch them.
 */
#include "devlink/loader/kz_job.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "devlink/loader/dravik166.h"
#include "devlink/loader/dravik_gen2_old.h"
#include "devlink/loader/upload_name.h"

namespace devlink::loader {

namespace {

constexpr std::uint32_t kPercent = 100;
constexpr char kPortRequestFailed[] = "Last PORT_DATA_REQ failed\n";

}  // namespace

// ---------------------------------------------------------------- job state

std::int32_t CKZJobState::OnEvent(std::int32_t code, std::int32_t length, void* data) {
    return job_.OnEvent(code, length, data);
}

std::int32_t CKZJobState::OnLog(std::int32_t category, const char* text) {
    const platform::LocalTime t = job_.JobClock().LocalNow();
    char line[kLogSize];
    // Text that does not fit the line is cut at its end; the result is still terminated.
    std::snprintf(line, sizeof line, "%.2d:%.2d:%.2d:%.3d %s", t.hour, t.minute, t.second, t.millisecond,
                  text != nullptr ? text : "");
    return job_.OnStringEvent(category, line);
}

std::int32_t CKZJobState::OnProgress(std::int32_t value, const char* text) {
    // This structure lives only for the duration of the call, so a receiver that wants the values
    // later has to copy them.
    ProgressData progress{value, text};
    return job_.OnEvent(kEventProgress, sizeof progress, &progress);
}

void CKZJobState::LogF(std::int32_t category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = platform::FormatTextV(kLogSize, format, args);
    va_end(args);
    OnLog(category, text.c_str());
}

// ---------------------------------------------------------------- job

namespace {
bool Older(const LoaderProfile& profile) { return profile.generation == BootGeneration::Older; }
}  // namespace

CKZJob::CKZJob(CKZEventClient* owner, platform::Clock& clock, const LoaderProfile& profile)
    : owner_(owner), clock_(clock), profile_(profile), file_(Older(profile) ? bi2::kFormat1 : bi2::kFormat2) {}

CKZJob::~CKZJob() {
    // Both threads end before anything they use is freed: the port's first
    // (no new device loader, no received bytes), then the device loader's timers.
    ClosePort();
    if (CKZDravik* device = device_.load()) device->StopTimerThread();
    // Cleared before the owning pointer frees the loader, so that device_ does not point at a
    // destroyed object.
    device_.store(nullptr);
    ownedDevice_.reset();
    file_.Close(0);
}

int CKZJob::OpenPort(int port, std::uint32_t divisor) {
    // ClosePort stops the port but keeps its object, so a job that has been closed cannot be
    // opened again and gets 0 here.
    if (port_) return 0;
    port_ = std::make_unique<CKZComPort>(clock_, !Older(profile_));
    // The sink is set before the port opens, so that the first event already has a receiver.
    port_->SetSink(&state_);
    return port_->Open(port, kStartRate, divisor);
}

void CKZJob::ClosePort() {
    if (port_) port_->Stop(true, false);
}

void CKZJob::SetDeviceLoader(std::unique_ptr<CKZDravik> loader) {
    ownedDevice_ = std::move(loader);
    // Published only after the owning pointer holds the loader; from this store on, received bytes
    // bypass Identify.
    device_.store(ownedDevice_.get());
}

int CKZJob::SwitchBaud(std::uint32_t baud) {
    CKZDravik* device = device_.load();
    if (device == nullptr || lineLost_.load()) return 0;
    return LoseLateLine(*device, device->SwitchBaud(baud));
}

int CKZJob::StartDevice() {
    CKZDravik* device = device_.load();
    if (device == nullptr || lineLost_.load()) return 0;
    return LoseLateLine(*device, device->StartDevice());
}

// The line can go between a command's check of lineLost_ and the start of its job. OnLineLost may
// then have told the device loader while no job was running yet, so the flag is read again after
// the start and the loader is told once more.
int CKZJob::LoseLateLine(CKZDravik& device, int started) {
    if (started != 0 && lineLost_.load()) device.LineLost();
    return started;
}

std::int32_t CKZJob::OnStringEvent(std::int32_t category, const char* text) {
    return owner_ != nullptr ? owner_->OnStringEvent(category, text) : kFailure;
}

void CKZJob::SelectLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = platform::FormatTextV(CKZJobState::kLogSize, format, args);
    va_end(args);
    OnStringEvent(kLogPort, text.c_str());
}

// ---------------------------------------------------------------- router

std::int32_t CKZJob::Identify(std::int32_t length, void* data) {
    std::lock_guard guard(identifyMutex_);
    if (Older(profile_)) {
        if (length <= 0 || data == nullptr) return kFailure;
        std::unique_ptr<CKZDravik> loader = CreateOlderDravikLoader(
            std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)), state_, clock_,
            profile_);
        // Failure here means not identified yet: no loader is set, and the next received chunk
        // comes back to this method.
        if (!loader) return kFailure;
        SetDeviceLoader(std::move(loader));
        return 0;
    }
    if (length > 0 && data != nullptr)
        run_.Feed(std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)));
    // The run survives between calls: chunks of 3 and 2 equal bytes give a count of 5, while a
    // differing byte sets it back to 1. An empty chunk leaves it unchanged.
    std::unique_ptr<CKZDravik> loader = CreateDravikLoader(run_.count, run_.last, state_, clock_, profile_);
    if (!loader) return kFailure;
    SetDeviceLoader(std::move(loader));
    return 0;
}

std::int32_t CKZJob::OnEvent(std::int32_t code, std::int32_t length, void* data) {
    ProgressData scaled{};
    void* forward = data;
    // This comes first because it can swallow a part's completion, turn success into failure by
    // changing code, or point forward at the scaled copy, which lives in this frame.
    if (multiPart_.load() && OnMultiPart(code, data, scaled, forward)) return 0;
    switch (code) {
        case kEventJobDone:
            // An upload whose file could not be written has not succeeded.
            if (keepFailed_.exchange(false)) code = kEventJobFailed;
            [[fallthrough]];
        case kEventJobFailed:
            // Stored before the owner is called, so that the owner can ask for LastFailure from
            // within its own handler.
            if (code == kEventJobFailed) failure_.store(CauseOfFailure());
            [[fallthrough]];
        case kEventProgress:
            return owner_ != nullptr ? owner_->OnEvent(code, length, forward) : kFailure;
        case kEventReceived:
            if (CKZDravik* device = device_.load()) return device->OnEvent(code, length, data);
            return Identify(length, data);
        case kEventSend:
        case kEventSetBaud: {
            const std::int32_t result = port_ ? port_->OnEvent(code, length, data) : kFailure;
            // A negative answer, or a missing port, becomes a log text, and the owner's reply to
            // that text is what the caller gets.
            if (result >= 0) return result;
            return OnStringEvent(code, kPortRequestFailed);
        }
        case kEventCloseFile: {
            const std::int32_t result = file_.OnEvent(code, length, data);
            // Remembered until the job reports that it is done, where it turns the success into a
            // failure and is cleared.
            if (file_.KeepFailed()) keepFailed_.store(true);
            return result;
        }
        case kEventReadFile:
        case kEventWriteFile: return file_.OnEvent(code, length, data);
        case kEventLineLost: return OnLineLost();
        default: return kFailure;
    }
}

JobFailure CKZJob::CauseOfFailure() {
    // A lost line outranks the device loader's own reason, which may only be a consequence of it.
    if (lineLost_.load()) return JobFailure::LineLost;
    const CKZDravik* device = device_.load();
    if (device == nullptr) return JobFailure::Other;
    const JobFailure cause = device->FailedBy();
    // A read fails for a file that is no longer as it was opened, or for one that cannot be read.
    if (cause == JobFailure::FileUnreadable && file_.ChangedWhileRead()) return JobFailure::FileChanged;
    return cause;
}

std::int32_t CKZJob::OnLineLost() {
    // The exchange lets just the first report through, so the log text and the failure are not
    // issued twice.
    if (lineLost_.exchange(true)) return 0;
    OnStringEvent(kLogPort, "<!>The line is lost\n");
    if (CKZDravik* device = device_.load()) {
        device->LineLost();  // a running job's failure reaches the owner
        return 0;
    }
    // Still identifying: the detection fails.
    if (owner_ != nullptr) owner_->OnEvent(kEventJobFailed, 0, nullptr);
    return 0;
}

void CKZJob::ReportPartStarted(const TransferRecord& record) {
    // Packed so that the record follows the size word without a gap. The word counts the record
    // alone, while the event's length counts both and is therefore 4 larger.
    struct {
        std::int32_t size;
        TransferRecord record;
    } __attribute__((packed)) started{sizeof(TransferRecord), record};
    if (owner_ != nullptr && !Older(profile_)) owner_->OnEvent(kEventPartStarted, kPartStartedSize, &started);
}

void CKZJob::EndMultiPart(std::int32_t keep) {
    // Cleared before the file is closed, so that later events take the ordinary route and a close
    // request is no longer swallowed.
    multiPart_.store(false);
    file_.Close(keep);
}

bool CKZJob::OnMultiPart(std::int32_t& code, void* data, ProgressData& scaled, void*& forward) {
    switch (code) {
        case kEventJobDone: {
            partsDone_ += partSize_.load();
            TransferRecord next = BlankTransferRecord();
            // Read before PreparePart removes the finished part. With parts {0, 2} selected, the
            // end of 2 finds two entries, so failing to start 0 fails the download; the end of 0
            // finds one, so having nothing left to prepare is success.
            const bool another = file_.Selected().size() > 1;  // a part after the one that ended
            CKZDravik* device = device_.load();
            if (PreparePart(&next, true) != 0 && device != nullptr && device->DownloadCode(&next) != 0) {
                ReportPartStarted(next);
                return true;
            }
            if (another) code = kEventJobFailed;
            // The file is closed with keep 1 only when the last part has ended well.
            EndMultiPart(code == kEventJobDone ? 1 : 0);
            return false;
        }
        case kEventJobFailed: EndMultiPart(0); return false;
        case kEventProgress: {
            if (data == nullptr) return false;
            // Works on a copy, leaving the sender's data as it was; the text pointer is carried
            // over unchanged.
            scaled = *static_cast<const ProgressData*>(data);
            // Multiplied first, so that the last part's 100 % is the whole download's.
            const std::uint64_t n = partsDone_.load() + std::uint64_t{partSize_.load()} *
                                                             static_cast<std::uint32_t>(scaled.value) / kPercent;
            // With 3000 bytes done, a 1000-byte part at 50 % and 4000 in total, n is 3500 and the
            // owner gets 87. If n or the total is 0, the part's own value goes through, which also
            // avoids dividing by zero.
            if (n != 0 && partsTotal_.load() != 0)
                scaled.value = static_cast<std::int32_t>(n * kPercent / partsTotal_.load());
            forward = &scaled;
            return false;
        }
        case kEventCloseFile: return true;  // the file stays open between parts
        default: return false;
    }
}

// ---------------------------------------------------------------- download

int CKZJob::StartDownload(const char* path, std::uint32_t size, TransferRecord* record) {
    // Stands as the answer for each exit below that sets no more specific reason.
    refusal_ = DownloadRefusal::Other;
    if (lineLost_.load()) {
        refusal_ = DownloadRefusal::LineLost;
        return 0;
    }
    CKZDravik* device = device_.load();
    if (device == nullptr || record == nullptr || size != kRecordSize) return 0;
    if (file_.OpenRead(path, &state_) == 0) {
        refusal_ = file_.OpenReadRefusal();
        return 0;
    }
    const std::int64_t fileSize = file_.Size();
    if (fileSize <= 0) {
        refusal_ = DownloadRefusal::EmptyImage;
        file_.Close(0);
        return 0;
    }
    // A file whose size the record cannot carry fits no tester.
    if (fileSize >= static_cast<std::int64_t>(kNotGiven)) {
        refusal_ = DownloadRefusal::ImageTooLarge;
        file_.Close(0);
        return 0;
    }
    // For a raw image this is the length sent; for a container PreparePart replaces it with the
    // length of each part in turn.
    record->length = static_cast<std::uint32_t>(fileSize);
    if (!file_.IsRawImage()) {
        partsDone_ = 0;
        partsTotal_ = 0;
        if (SelectParts(record) == 0) {
            file_.Close(0);
            return 0;
        }
        // Every part to be sent is checked before the first is erased, not when its turn comes.
        if (!SelectedPartsCanBeSent()) {
            refusal_ = DownloadRefusal::BadContainer;
            file_.Close(0);
            return 0;
        }
        const std::vector<Bi2Part> parts = file_.Parts();
        std::uint64_t total = 0;
        // The indexes need no check here, since SelectedPartsCanBeSent has already refused those
        // beyond the part list. The sum is 64 bits wide while it is built.
        for (std::size_t index : file_.Selected()) total += parts[index].length;
        partsTotal_ = static_cast<std::uint32_t>(total);
    }
    // Asked before DownloadCode, so an image or part that the device cannot take is refused before
    // the transfer begins.
    if (const std::optional<DownloadRefusal> why = ImageRefusal(*device, record->length)) {
        refusal_ = *why;
        file_.Close(0);
        return 0;
    }
    if (!file_.IsRawImage()) {
        if (PreparePart(record, false) == 0) {  // the reading cannot be put at its first part
            refusal_ = DownloadRefusal::BadContainer;
            file_.Close(0);
            return 0;
        }
        // Set before the download starts, because the first events can arrive on another thread
        // before DownloadCode returns; without it the end of the first part would pass for the end
        // of the job.
        multiPart_.store(true);
    }
    if (device->DownloadCode(record) == 0) {
        multiPart_.store(false);
        file_.Close(0);
        return 0;
    }
    // Reported only once the device loader has accepted the part; OnMultiPart does the same for
    // the parts that follow.
    ReportPartStarted(*record);
    return LoseLateLine(*device, 1);
}

bool CKZJob::SelectedPartsCanBeSent() {
    const std::vector<Bi2Part> parts = file_.Parts();
    for (std::size_t index : file_.Selected())
        if (index >= parts.size() || !file_.CanSend(parts[index].descriptor, &state_)) return false;
    return true;
}

std::optional<DownloadRefusal> CKZJob::ImageRefusal(CKZDravik& device, std::uint32_t rawLength) {
    // A raw image is judged by its whole length. For a container rawLength is ignored and the
    // selected parts are tried one by one, the first refusal deciding.
    if (file_.IsRawImage()) return device.ImageRefusal(rawLength);
    const std::vector<Bi2Part> parts = file_.Parts();
    for (std::size_t index : file_.Selected()) {
        if (index >= parts.size()) continue;
        if (const std::optional<DownloadRefusal> why = device.ImageRefusal(parts[index].length)) return why;
    }
    return std::nullopt;
}

// Uses the selection as a stack whose back is the current part. With {0, 2, 5} the first call,
// without advance, prepares 5; the next, with advance, drops 5 and prepares 2. The result is 0
// both when nothing is left and when a part cannot be selected, so the caller has to tell these
// apart.
int CKZJob::PreparePart(TransferRecord* record, bool advance) {
    std::vector<std::size_t>& selected = file_.Selected();
    if (advance && !selected.empty()) selected.pop_back();
    if (selected.empty()) return 0;
    const std::vector<Bi2Part> parts = file_.Parts();
    if (selected.back() >= parts.size()) return 0;
    const PartDescriptor& descriptor = parts[selected.back()].descriptor;
    std::uint32_t length = 0;
    if (file_.SelectPart(descriptor, &state_, &length) == 0) return 0;
    std::copy(descriptor.bytes.begin(), descriptor.bytes.end(), record->part);
    record->length = length;
    // OnMultiPart scales progress by this size and adds it to the bytes done when the part ends.
    partSize_ = length;
    return 1;
}

// ---------------------------------------------------------------- upload

int CKZJob::StartUpload(const char* folder, std::uint32_t size, TransferRecord* record) {
    CKZDravik* device = device_.load();
    // The record is optional for an upload, but one that is given must have the exact size.
    if (device == nullptr || lineLost_.load() || folder == nullptr || (record != nullptr && size != kRecordSize))
        return 0;
    std::uint8_t field[version_record::kTextField] = {};
    device->GetFileName16(sizeof field, field);
    const std::string path = UploadPath(folder, field, device->GetFileSuffix());
    // The file is opened before the device is asked for anything, so an unusable folder or name
    // ends the upload without a transfer.
    if (file_.OpenWrite(path.c_str(), &state_) == 0) return 0;
    // Cleared before the new job starts, or a write failure left from an earlier upload could fail
    // this one.
    keepFailed_.store(false);
    if (device->UploadCode(record) != 0) return LoseLateLine(*device, 1);
    file_.Close(0);
    return 0;
}

}  // namespace devlink::loader
