#pragma once
// One firmware loader: the loader job of one COM port and the records of its
// outcomes. Every outcome is a copy of the current record, queued and
// announced by posting RESULT_MESSAGE (wParam the command code, lParam the
// port) to the caller's sink; the caller pops them with Pop.
//
// Commands: creation opens the port and detects the tester (23, reported
// once the line runs at the asked rate), Upload (25), Download (26), Start
// (27); destruction (24). One command at a time: another is refused with a
// record of its own (the running command in wParam), leaving the current
// record alone. A command that cannot start is reported with wParam 0 and
// leaves the loader idle; for a download, ErrorCodeB says why
// (FW_REFUSED_...). The failure record of a command that had begun says why
// in ErrorCodeB too (FW_FAILED_...). A lost line fails the running command,
// and every later one cannot start.
//
// Threads and locks: the commands run on the caller's thread, OnEvent on the
// job's threads. The loader's lock guards its state and records and is never
// held while calling into the job, whose device loader lock is taken before
// it on the job's threads. Destruction silences the loader, stops the job's
// threads, and only then posts 24 and frees the records.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "devlink/core/location_code.h"
#include "devlink/core/result_queue.h"
#include "devlink/loader/kz_job.h"
#include "platform/message_sink.h"

namespace devlink::loader {

// States of a loader.
enum class LoaderState : std::int32_t {
    Idle = 0,
    Detecting = 1,
    Uploading = 2,
    Downloading = 3,
    SwitchingBaud = 4,
    Starting = 6,
};

class CFWLoader : public CKZEventClient {
public:
    static constexpr std::uint32_t kDivisor = 1;
    static constexpr std::size_t kProgressTextMax = 63;

    CFWLoader(const MessageSink* window, std::int32_t port, std::uint32_t baud,
              platform::Clock& clock = platform::Clock::Default(), const LoaderProfile& profile = kNewLoader);
    ~CFWLoader() override;
    CFWLoader(const CFWLoader&) = delete;
    CFWLoader& operator=(const CFWLoader&) = delete;

    // 0 accepted, 1 refused.
    int Download(const char* path);
    int Upload(const char* folder);
    int Start();

    // Posts nothing from now on (records are still kept).
    void DetachWindow();

    // The oldest record; false when there is none.
    bool Pop(ResultRecord* out);

    std::int32_t OnStringEvent(std::int32_t category, const char* text) override;
    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) override;

    LoaderState State() const;
    std::int32_t CurrentCommand() const;
    CKZJob* Job() const { return job_.get(); }

private:
    struct Command {
        std::int32_t code;
        LoaderState running;
        Site asked, busy, notStarted;
    };
    int RunCommand(const Command& command, const std::function<int()>& start);
    // Queues a copy of the current record and posts it; call with the lock held.
    void Queue(std::uintptr_t wParam);
    void FillIdentification();
    std::int32_t Completed();
    // The job failed: a failure record for the running command; call with the lock held.
    void Failed();

    const MessageSink* window_;
    std::int32_t port_;
    std::uint32_t baud_;
    std::unique_ptr<CKZJob> job_;

    mutable std::mutex lock_;
    LoaderState state_ = LoaderState::Idle;
    std::int32_t command_ = DVLC_NONE;
    bool silenced_ = false;  // destruction began: the job's threads report nothing more
    ResultRecord current_{};
    ResultQueue records_;
};

// The LocationCode of one of the loader's sites.
constexpr std::int32_t LoaderSite(Site site) {
    return LocationCode(LocationModule::FirmwareLoader, kSubCodeFirmwareLoader, site);
}

}  // namespace devlink::loader
