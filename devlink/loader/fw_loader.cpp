/*
 * Runs one firmware command at a time on a COM port and turns the job's events into result
 * records. RunCommand claims the loader under lock_, releases the lock and starts the job; the
 * job's threads later report through OnEvent, which ends the command in Completed or Failed.
 * Opening is a command too, with two stages: detection, then the switch to the asked rate. state_,
 * command_ and current_ change together under lock_, so a record matches the command it reports.
 */
#include "devlink/loader/fw_loader.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "devlink/loader/dravik166.h"

namespace devlink::loader {

namespace {

// Site numbers that LoaderSite packs into ErrorCodeA; they tell the caller which step a record
// comes from.
constexpr Site kSiteCreated = 287;
constexpr Site kSiteNoJob = 296;
constexpr Site kSitePortNotOpened = 306;
constexpr Site kSiteDestroyed = 323;
constexpr Site kSiteJobFailed = 454;

constexpr std::int32_t kNotHandled = 1;
// Accepted means that the command was taken on, not that it started: a failed start also returns 0
// and is told by a record.
constexpr int kAccepted = 0;
constexpr int kRefused = 1;
constexpr std::size_t kTextMax = RESULT_TEXT_SIZE - 1;
constexpr int kFieldTextMax = 32;  // country and hardware texts in the identification line

// Other, and a value without a case here, ends as FW_REFUSED_OTHER, so a new refusal needs its own
// case to be told apart.
std::int32_t RefusalCode(DownloadRefusal why) {
    switch (why) {
        case DownloadRefusal::EmptyImage: return FW_REFUSED_EMPTY_IMAGE;
        case DownloadRefusal::ImageTooLarge: return FW_REFUSED_IMAGE_TOO_LARGE;
        case DownloadRefusal::FileMissing: return FW_REFUSED_FILE_MISSING;
        case DownloadRefusal::DanglingLink: return FW_REFUSED_DANGLING_LINK;
        case DownloadRefusal::Folder: return FW_REFUSED_FOLDER;
        case DownloadRefusal::NotRegularFile: return FW_REFUSED_NOT_REGULAR_FILE;
        case DownloadRefusal::Unreadable: return FW_REFUSED_UNREADABLE;
        case DownloadRefusal::BadContainer: return FW_REFUSED_BAD_CONTAINER;
        case DownloadRefusal::NothingNew: return FW_REFUSED_NOTHING_NEW;
        case DownloadRefusal::NoPartNeeded: return FW_REFUSED_NO_PART_NEEDED;
        case DownloadRefusal::BadPartId: return FW_REFUSED_BAD_PART_ID;
        case DownloadRefusal::LineLost: return FW_REFUSED_LINE_LOST;
        case DownloadRefusal::BlockSize: return FW_REFUSED_BLOCK_SIZE;
        case DownloadRefusal::Other: break;
    }
    return FW_REFUSED_OTHER;
}

// Maps the reason of a job that had begun, while RefusalCode covers one that never started. Values
// without a case become FW_FAILED_OTHER.
std::int32_t FailureCode(JobFailure why) {
    switch (why) {
        case JobFailure::FileChanged: return FW_FAILED_FILE_CHANGED;
        case JobFailure::FileUnreadable: return FW_FAILED_FILE_UNREADABLE;
        case JobFailure::LineLost: return FW_FAILED_LINE_LOST;
        case JobFailure::NoAnswer: return FW_FAILED_NO_ANSWER;
        case JobFailure::Refused: return FW_FAILED_REFUSED;
        case JobFailure::Other: break;
    }
    return FW_FAILED_OTHER;
}

// Longer text is cut to kTextMax characters and still gets its terminating zero. The array
// reference keeps sizeof at the field's size; with a plain pointer it would be the pointer's.
void SetText(char (&field)[RESULT_TEXT_SIZE], const char* text) {
    std::snprintf(field, sizeof field, "%.*s", static_cast<int>(kTextMax), text);
}

}  // namespace

CFWLoader::CFWLoader(const MessageSink* window, std::int32_t port, std::uint32_t baud, platform::Clock& clock,
                     const LoaderProfile& profile)
    : window_(window), port_(port), baud_(baud) {
    // The sink is set before the first record can be queued, otherwise a failure inside this
    // constructor would be announced to nobody.
    records_.SetSink(window_);
    {
        std::lock_guard guard(lock_);
        current_ = ResultRecord{};
        current_.ErrorCodeA = LoaderSite(kSiteCreated);
        command_ = DVLC_FW_OPEN_COMM_PORT;
        try {
            job_ = std::make_unique<CKZJob>(this, clock, profile);
        } catch (const std::bad_alloc&) {
            // job_ stays null and the loader idle. Later commands are still accepted, but
            // RunCommand reports them as not started.
            current_.ErrorCodeA = LoaderSite(kSiteNoJob);
            Queue(DVLC_FW_OPEN_COMM_PORT);
            command_ = DVLC_NONE;
            return;
        }
        // Detecting from here on: the tester may answer before OpenPort returns.
        state_ = LoaderState::Detecting;
    }
    // Called without lock_, since a job thread may already be in OnEvent waiting for it. A nonzero
    // answer leaves the opening under way, and its record follows from OnEvent.
    if (job_->OpenPort(port_, kDivisor) != 0) return;
    std::lock_guard guard(lock_);
    state_ = LoaderState::Idle;
    current_.ErrorCodeA = LoaderSite(kSitePortNotOpened);
    current_.PassA = PASS_FAILED;
    Queue(DVLC_FW_OPEN_COMM_PORT);
    command_ = DVLC_NONE;
}

CFWLoader::~CFWLoader() {
    std::unique_ptr<CKZJob> job;
    {
        std::lock_guard guard(lock_);
        // From here OnEvent answers kFailure. The job is moved out and destroyed after the lock is
        // released, so that a thread waiting in OnEvent can get the lock and finish; joining it
        // with the lock held would never end.
        silenced_ = true;
        job = std::move(job_);
    }
    const bool hadJob = job != nullptr;
    job.reset();  // the port's and the timers' threads end here
    std::lock_guard guard(lock_);
    current_ = ResultRecord{};
    current_.ErrorCodeA = LoaderSite(kSiteDestroyed);
    command_ = DVLC_FW_CLOSE_COMM_PORT;
    // Without a job there was no port to close, so PassA keeps its blank value.
    if (hadJob) current_.PassA = PASS_OK;
    state_ = LoaderState::Idle;
    Queue(DVLC_FW_CLOSE_COMM_PORT);
    records_.Clear();
}

LoaderState CFWLoader::State() const {
    std::lock_guard guard(lock_);
    return state_;
}

std::int32_t CFWLoader::CurrentCommand() const {
    std::lock_guard guard(lock_);
    return command_;
}

void CFWLoader::Queue(std::uintptr_t wParam) { records_.Post(current_, wParam, port_); }

// Posting happens under the same lock, so no post to the old sink is still running when this
// returns.
void CFWLoader::DetachWindow() {
    std::lock_guard guard(lock_);
    records_.SetSink(nullptr);
}

bool CFWLoader::Pop(ResultRecord* out) {
    std::lock_guard guard(lock_);
    const std::optional<ResultRecord> record = records_.Pop();
    // Leaves *out untouched when the queue is empty.
    if (!record) return false;
    *out = *record;
    return true;
}

// Claims the loader, runs start on the caller's thread and, if that returns 0, takes the claim
// back and queues the failure.
int CFWLoader::RunCommand(const Command& command, const std::function<int()>& start) {
    {
        std::lock_guard guard(lock_);
        // Test and claim share one lock, so two threads cannot both start a command. An upload
        // asked for during a download gets a refusal with DVLC_FW_DOWNLOAD in wParam.
        if (state_ != LoaderState::Idle || command_ != DVLC_NONE) {
            // A record of its own: the running command's record stays as it is.
            ResultRecord refusal{};
            refusal.PassA = PASS_FAILED;
            refusal.ErrorCodeA = LoaderSite(command.busy);
            records_.Post(refusal, static_cast<std::uintptr_t>(command_), port_);
            return kRefused;
        }
        current_ = ResultRecord{};
        current_.ErrorCodeA = LoaderSite(command.asked);
        command_ = command.code;
        state_ = command.running;
    }
    // Not under the lock: the job's threads report under the device loader's lock.
    const int started = job_ != nullptr ? start() : 0;
    // Nothing is queued for a good start. The job may even have finished by now, so state_ and
    // command_ must not be touched here.
    if (started != 0) return kAccepted;
    // Asked before lock_ is taken, as it calls into the job. Commands other than a download report
    // Other.
    const DownloadRefusal why = job_ != nullptr && command.code == DVLC_FW_DOWNLOAD ? job_->LastDownloadRefusal()
                                                                                   : DownloadRefusal::Other;
    std::lock_guard guard(lock_);
    // Left idle, so later commands are not refused as busy.
    command_ = DVLC_NONE;
    state_ = LoaderState::Idle;
    current_.ErrorCodeA = LoaderSite(command.notStarted);
    current_.ErrorCodeB = RefusalCode(why);
    current_.PassA = PASS_FAILED;
    Queue(DVLC_NONE);
    return kAccepted;
}

int CFWLoader::Download(const char* path) {
    // The three numbers are the sites for asked, busy and not started, in the order of Command's
    // fields.
    static constexpr Command kDownload{DVLC_FW_DOWNLOAD, LoaderState::Downloading, 353, 357, 372};
    // Capturing by reference is sound because RunCommand calls start before it returns. It does so
    // only with a job present, so job_ needs no test here.
    return RunCommand(kDownload, [&] {
        TransferRecord record = BlankTransferRecord();
        return job_->StartDownload(path, CKZJob::kRecordSize, &record);
    });
}

int CFWLoader::Upload(const char* folder) {
    static constexpr Command kUpload{DVLC_FW_UPLOAD, LoaderState::Uploading, 384, 388, 403};
    return RunCommand(kUpload, [&] {
        TransferRecord record = BlankTransferRecord();
        return job_->StartUpload(folder, CKZJob::kRecordSize, &record);
    });
}

int CFWLoader::Start() {
    static constexpr Command kStart{DVLC_FW_START, LoaderState::Starting, 415, 419, 428};
    return RunCommand(kStart, [&] { return job_->StartDevice(); });
}

// Log lines are refused; this loader passes on results and progress only.
std::int32_t CFWLoader::OnStringEvent(std::int32_t, const char*) { return kFailure; }

// Fills the texts of the opening record. With no device loader, or one that is not a
// CKZDravik166Type, the texts stay empty and the numbers 0.
void CFWLoader::FillIdentification() {
    auto* device = dynamic_cast<CKZDravik166Type*>(job_ != nullptr ? job_->DeviceLoader() : nullptr);
    char type[RESULT_TEXT_SIZE] = "", country[kFieldTextMax + 1] = "", hardware[kFieldTextMax + 1] = "";
    std::uint32_t serial = 0, code = 0, swMajor = 0, swMinor = 0, ldMajor = 0, ldMinor = 0;
    std::string fileName;
    if (device != nullptr) {
        // A getter that answers 0 has no value to give, so its field is reset instead of showing a
        // partial result.
        if (device->GetTypeText(kTextMax, type) == 0) type[0] = 0;
        if (device->GetSerial(&serial) == 0) serial = 0;
        fileName = device->FileNameText();
        if (device->GetSoftwareVersion(&swMajor, &swMinor) == 0) swMajor = swMinor = 0;
        if (device->GetLoaderVersion(&ldMajor, &ldMinor) == 0) ldMajor = ldMinor = 0;
        if (device->GetCountryText(kFieldTextMax, country) == 0) country[0] = 0;
        if (device->GetSerialAndCode(&serial, &code) == 0) code = 0;
        if (device->GetHardwareText(kFieldTextMax, hardware) == 0) hardware[0] = 0;
    }
    SetText(current_.Strings[0], type);
    std::snprintf(current_.Strings[1], sizeof current_.Strings[1], "%d", static_cast<int>(serial));
    SetText(current_.Strings[2], fileName.c_str());
    std::snprintf(current_.StringPath, sizeof current_.StringPath,
                  "Firmware:%d.%d, Flash Loader:%d.%d, Country:%s, Serial:%d, Hardware:%s, Code:%X",
                  static_cast<int>(swMajor), static_cast<int>(swMinor), static_cast<int>(ldMajor),
                  static_cast<int>(ldMinor), country, static_cast<int>(serial), hardware, code);
}

// The state, not the event, tells which command finished. In Idle, for instance after a failure, a
// late completion queues nothing. Call with the lock held.
std::int32_t CFWLoader::Completed() {
    std::uintptr_t code = DVLC_NONE;
    switch (state_) {
        case LoaderState::SwitchingBaud:
            FillIdentification();
            code = DVLC_FW_OPEN_COMM_PORT;
            break;
        case LoaderState::Uploading: code = DVLC_FW_UPLOAD; break;
        case LoaderState::Downloading: code = DVLC_FW_DOWNLOAD; break;
        case LoaderState::Starting: code = DVLC_FW_START; break;
        default: return kNotHandled;
    }
    current_.PassA = PASS_OK;
    state_ = LoaderState::Idle;
    Queue(code);
    command_ = DVLC_NONE;
    return 0;
}

void CFWLoader::Failed() {
    state_ = LoaderState::Idle;
    current_.PassA = PASS_FAILED;
    current_.ErrorCodeA = LoaderSite(kSiteJobFailed);
    if (job_ != nullptr) current_.ErrorCodeB = FailureCode(job_->LastFailure());
    // Queued before command_ is cleared, since the record's wParam is taken from it.
    Queue(static_cast<std::uintptr_t>(command_));
    command_ = DVLC_NONE;
}

// A unique_lock, because the baud switch has to release it midway.
std::int32_t CFWLoader::OnEvent(std::int32_t code, std::int32_t, void* data) {
    std::unique_lock guard(lock_);
    if (silenced_ || job_ == nullptr) return kFailure;
    switch (code) {
        case kEventJobDone: {
            // Completion in any state but Detecting ends a command; after detection it only ends
            // the first stage of opening.
            if (state_ != LoaderState::Detecting) return Completed();
            // Detection done: the rate switch follows, reported when it completes.
            state_ = LoaderState::SwitchingBaud;
            CKZJob* job = job_.get();  // lives until the destructor has stopped this thread
            // SwitchBaud may lead to events that come back into OnEvent. lock_ is not recursive,
            // so holding it here could block for good.
            guard.unlock();
            const int switching = job->SwitchBaud(baud_);
            // The state is read anew after locking: an event may have ended the opening meanwhile,
            // and failing it again would queue a second record.
            guard.lock();
            // A switch that cannot start (the line went meanwhile) ends the opening as failed.
            if (switching == 0 && state_ == LoaderState::SwitchingBaud && !silenced_) Failed();
            return 0;
        }
        case kEventJobFailed:
            Failed();
            return 0;
        case kEventProgress: {
            if (data == nullptr) return kNotHandled;
            const auto* progress = static_cast<const ProgressData*>(data);
            // Progress reuses the running command's record. Completed sets PassA but not
            // ErrorCodeA, so a success record still carries the last percent there.
            current_.PassA = PASS_FIRMWARE_PROGRESS;
            current_.ErrorCodeA = progress->value;
            if (progress->text != nullptr) SetText(current_.Strings[0], progress->text);
            Queue(static_cast<std::uintptr_t>(command_));
            return 0;
        }
        default: return kNotHandled;
    }
}

}  // namespace devlink::loader
