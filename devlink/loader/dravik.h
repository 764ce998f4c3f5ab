#pragma once
// The device loader base: runs one boot-loader job at a time (detection,
// baud switch, upload, download, start, command line, a 32-bit write) as a
// state machine driven by received bytes and by its own timers, and talks to
// its job through a CKZEventClient sink.
//
// Threads: the handlers run on the port's thread (received bytes) and on the
// timer thread (expiries). Appending received bytes, every handler call and
// every job start hold the loader's lock, which is re-entrant: events that a
// handler raises run inside it, and so may a job started from them. A timer
// is keyed by the loader, the state that expects it and the number of its
// arming, so an expiry that lost the race against an answer is recognised
// and dropped.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "devlink/loader/boot_wire.h"
#include "devlink/loader/download_refusal.h"
#include "devlink/loader/event_client.h"
#include "devlink/loader/kz_buffer.h"
#include "devlink/loader/loader_profile.h"
#include "devlink/loader/transfer_record.h"
#include "platform/clock.h"
#include "platform/format_text.h"
#include "x75port/runtime/timer.h"

namespace devlink::loader {

// Error counts of the job that runs or ran last.
struct JobErrors {
    std::uint32_t checksumErrors = 0;
    std::uint32_t repetitions = 0;
    std::uint32_t worstRepetitions = 0;
    std::uint32_t negativeAnswers = 0;
};

class CKZDravik : public CKZEventClient, public x75::CTimer {
public:
    static constexpr std::uint32_t kPollLimitMs = 100;
    static constexpr std::size_t kTimerSlots = 10;
    static constexpr std::uint32_t kMaxRepetitions = 3;  // so at most 4 attempts
    static constexpr std::size_t kLogSize = platform::kTraceLineSize;

    CKZDravik(CKZEventClient& sink, platform::Clock& clock = platform::Clock::Default(),
              const LoaderProfile& profile = kNewLoader);
    ~CKZDravik() override;

    std::int32_t OnStringEvent(std::int32_t category, const char* text) override;
    // Received bytes (kEventReceived) go to the running job; without one they are dropped.
    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) override;

    // The jobs; each returns 1 when it started, 0 when it was refused.
    virtual int SendCommandLine(const char* text) = 0;
    virtual int UploadCode(TransferRecord* record) = 0;
    virtual int DetectDevice() = 0;
    virtual int StartDevice();
    virtual int WriteDword(std::uint32_t command, std::uint32_t value);
    virtual int SwitchBaud(std::uint32_t baud) = 0;
    virtual int DownloadCode(TransferRecord* record) = 0;

    // Queries on the stored version record: 1 with the answer, 0 when there is none.
    virtual int GetSerialAndCode(std::uint32_t* serial, std::uint32_t* code) const = 0;
    virtual int GetCodeList(std::uint32_t* out, int n) const = 0;
    virtual int GetLoaderVersion(std::uint32_t* major, std::uint32_t* minor) const = 0;
    virtual int GetSerial(std::uint32_t* serial) const = 0;
    virtual int GetSoftwareVersion(std::uint32_t* major, std::uint32_t* minor) const = 0;
    virtual int GetTypeText(int n, char* text) const = 0;
    virtual int GetCountryText(int n, char* text) const = 0;
    virtual int GetHardwareText(int n, char* text) const = 0;
    virtual int GetFileText(int n, char* text) const = 0;
    virtual int GetFileName16(int n, std::uint8_t* out) const = 0;
    virtual std::uint16_t GetStartArgument() const { return kStartArgument; }
    virtual const char* GetFileSuffix() const = 0;
    virtual std::uint32_t GetCapabilityFlags(std::uint32_t mask) const = 0;
    // Why an image of `length` bytes cannot go to the boot loader: a block
    // size it reports that cannot be used, or an image beyond its reported
    // code range or the 16-bit block numbers of the wire. Nothing when it fits.
    virtual std::optional<DownloadRefusal> ImageRefusal(std::uint32_t length) = 0;

    // The port's line is gone: a running job fails at once.
    void LineLost();

    bool JobRunning() const;
    std::uint32_t Baud() const;
    JobErrors Errors() const;
    // Why the job that ran last failed, as far as the device loader can tell:
    // its waits ran out, its answers were negative, the file could not be
    // read or the port took no bytes; Other for a job that did not fail.
    JobFailure FailedBy() const;

protected:
    using x75::CTimer::OnEvent;  // the timer thread's wake-up: another event of the same name
    using Handler = int (CKZDravik::*)(std::int32_t code);

    // Starts a job: statistics, empty buffers, nothing awaited, the handler,
    // no repetition, state 0 and the start line. The caller sets the first
    // timer. Call with the lock held.
    void BeginJob(Handler handler, std::int32_t category, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void StartJobStatistics();
    void FinishJob(bool success);

    // Primitives.
    void SendByte(std::uint8_t byte);
    void SendCommand(std::uint8_t command, std::uint16_t argument1, std::uint16_t argument2);
    bool SendBuffer(CKZBuffer& buffer);
    bool CheckAnswer(std::uint8_t expected, bool consume);
    bool VerifyChecksum(const std::uint8_t* data, std::size_t n, std::uint8_t check);
    bool WriteUploadedBlock(std::size_t n, const std::uint8_t* data);
    bool ReadDownloadBlock(std::size_t n, CKZBuffer& block);
    void CloseFile(std::int32_t keep);
    void RaiseProgress(std::int32_t percent);

    // Empties the receive buffer and waits for `count` bytes.
    void Await(std::uint32_t count);
    // The job's one pending timer, keyed by `state`; setting one stops the previous.
    void ArmTimer(std::int32_t ms, std::uint32_t state);
    void StopJobTimer();
    // Counts one more repetition of the current operation; false once the
    // repetitions are used up (the caller then fails the job, as a time-out's
    // or a negative answer's failure).
    bool Repeat();

    void LogF(std::int32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    std::int32_t Raise(std::int32_t code, std::int32_t length, void* data);

    void OnTimer(x75::TimerKey id, x75::TimerKey owner, std::int32_t duration) override;
    // Every running job waits with a time limit; a job that a handler left
    // without one would wait for ever, so it fails instead.
    void FailJobWithoutWait();
    // Fails the running job, dropping a file it wrote.
    void AbandonJob();

    // Jobs of the base.
    int OnStartState(std::int32_t code);
    int OnWriteDwordState(std::int32_t code);
    void SendWriteDword();

    CKZEventClient& sink_;
    const LoaderProfile& profile_;
    mutable std::recursive_mutex lock_;

    CKZBuffer receive_;
    CKZBuffer send_;
    CKZBuffer block_;  // kept until acknowledged, so a repetition resends it unchanged
    std::uint32_t repetition_ = 0;
    JobFailure failedBy_ = JobFailure::Other;  // set where a job fails
    Handler handler_ = nullptr;
    std::uint32_t state_ = 0;
    std::uint32_t baud_ = kStartRate;

    // Statistics of the running job.
    std::uint64_t jobStartTick_ = 0;
    x75::TimerStatistics timersAtStart_{};
    JobErrors errors_{};

    // The 32-bit write.
    std::uint32_t dwordCommand_ = 0;
    std::uint32_t dwordValue_ = 0;

private:
    void Dispatch(std::int32_t code);
    std::string Report(bool success) const;
    void LogV(std::int32_t category, const char* format, va_list args);

    x75::TimerKey armedKey_ = 0;  // 0: no timer of the job pending
    std::uint32_t armings_ = 0;
    std::int32_t handling_ = 0;     // the event the running handler was called for
    bool lastAnswerNegative_ = false;  // the last answer checked for an acknowledgement was another byte
};

}  // namespace devlink::loader
