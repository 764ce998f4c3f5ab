#pragma once
// One firmware transfer context for one COM port: the loader's serial port,
// the firmware file, the device loader once the tester's boot loader has
// identified itself, and the parts of a .BI2 download. Its CKZJobState is
// the one sink of those objects; the job routes each event to the object
// that handles it and reports completion, failure and progress to its owner.
//
// A .BI2 download runs part by part, the selected parts in descending order
// of their place in the file, the file staying open between them; progress
// is scaled to all selected parts.
//
// The profile chooses the tester generation: the older one identifies by a
// chunk's first byte, reads containers of header format 1, selects parts by
// their version fields and reports no start of a part.
//
// Threads: OnEvent runs on the port's thread and the device loader's timer
// thread; the Start* operations on the caller's. The destructor stops both
// threads (the port first, restoring 9600 Bd for the current generation)
// before anything is freed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "devlink/loader/bi2_file.h"
#include "devlink/loader/com_port.h"
#include "devlink/loader/download_refusal.h"
#include "devlink/loader/dravik.h"
#include "devlink/loader/identification_run.h"
#include "devlink/loader/job_state.h"

namespace devlink::loader {

class CKZJob {
public:
    static constexpr std::uint32_t kRecordSize = sizeof(TransferRecord);
    // Event kEventPartStarted carries this size word and the record.
    static constexpr std::int32_t kPartStartedSize = sizeof(std::int32_t) + sizeof(TransferRecord);

    explicit CKZJob(CKZEventClient* owner, platform::Clock& clock = platform::Clock::Default(),
                    const LoaderProfile& profile = kNewLoader);
    virtual ~CKZJob();
    CKZJob(const CKZJob&) = delete;
    CKZJob& operator=(const CKZJob&) = delete;

    // Opens COM<port> at 9600 Bd; 0 when a port object exists or the port cannot be opened.
    int OpenPort(int port, std::uint32_t divisor);
    void ClosePort();

    int SwitchBaud(std::uint32_t baud);
    int StartDevice();
    int StartDownload(const char* path, std::uint32_t size, TransferRecord* record);
    int StartUpload(const char* folder, std::uint32_t size, TransferRecord* record);
    // Why the last download could not start.
    DownloadRefusal LastDownloadRefusal() const { return refusal_.load(); }
    // Why the last command that had begun failed, where the job knows it; a lost line above all.
    JobFailure LastFailure() const { return lineLost_.load() ? JobFailure::LineLost : failure_.load(); }
    // The port's line is gone: a running job fails, and no command starts again.
    bool LineLost() const { return lineLost_.load(); }

    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data);
    std::int32_t OnStringEvent(std::int32_t category, const char* text);

    // Part selection (public for its tests).
    int SelectParts(TransferRecord* record);
    // The older generation's selection of a PowerPC device's parts: no logs, no id texts, no support check.
    int SelectOlderParts(const std::vector<Bi2Part>& parts, const std::vector<PartDescriptor>& device);
    void CheckSupportedParts();
    int PreparePart(TransferRecord* record, bool advance);

    CKZJobState& State() { return state_; }
    CKZBi2File& File() { return file_; }
    CKZDravik* DeviceLoader() const { return device_.load(); }
    platform::Clock& JobClock() const { return clock_; }
    const LoaderProfile& Profile() const { return profile_; }
    // For tests of the selection: the device loader as if the tester had identified itself.
    void SetDeviceLoader(std::unique_ptr<CKZDravik> loader);

private:
    // The multi-part handler: true when it swallowed the event; may change code and data.
    bool OnMultiPart(std::int32_t& code, void* data, ProgressData& scaled, void*& forward);
    std::int32_t Identify(std::int32_t length, void* data);
    std::int32_t OnLineLost();
    // Why the job that just failed did: the device loader's word, sharpened by what the file and the port saw.
    JobFailure CauseOfFailure();
    // A job that started as the line went fails at once; returns `started`.
    int LoseLateLine(CKZDravik& device, int started);
    // Whether every selected part of a container lies within the file; logs the first that does not.
    bool SelectedPartsCanBeSent();
    // Why the raw image, or a selected part, cannot go to the device; nothing when all fit.
    std::optional<DownloadRefusal> ImageRefusal(CKZDravik& device, std::uint32_t rawLength);
    // Ends a selection that chose nothing: why, from how many of the parts the device already has.
    int NothingSelected(std::size_t parts, std::size_t present);
    void EndMultiPart(std::int32_t keep);
    void ReportPartStarted(const TransferRecord& record);
    void SelectLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CKZEventClient* owner_;
    platform::Clock& clock_;
    const LoaderProfile& profile_;
    CKZJobState state_{*this};
    CKZBi2File file_;

    IdentificationRun run_;
    std::mutex identifyMutex_;  // guards the run; only the port's thread identifies

    std::atomic<bool> multiPart_{false};
    std::atomic<std::uint32_t> partsDone_{0}, partSize_{0}, partsTotal_{0};
    std::atomic<bool> keepFailed_{false};  // an upload whose file could not be written
    std::atomic<DownloadRefusal> refusal_{DownloadRefusal::Other};
    std::atomic<JobFailure> failure_{JobFailure::Other};
    std::atomic<bool> lineLost_{false};

    std::unique_ptr<CKZDravik> ownedDevice_;
    std::atomic<CKZDravik*> device_{nullptr};
    std::unique_ptr<CKZComPort> port_;
};

}  // namespace devlink::loader
