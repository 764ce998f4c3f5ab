/*
 * Runs one job at a time as a handler that is called for received bytes and for timer expiries.
 * BeginJob installs the handler, which sends something, sets how many bytes it awaits, arms the
 * one job timer and returns; the next event goes on from there. FinishJob removes the handler
 * before it reports the end to the sink. OnEvent and OnTimer work under the same lock, and both
 * fail a job whose handler came back with no timer armed. The device start and the 32-bit write
 * are the jobs implemented here.
 */
#include "devlink/loader/dravik.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace devlink::loader {

namespace {
constexpr std::uint32_t kStateBits = 8;  // a timer's owner key: arming number above, state below
constexpr std::uint32_t kStateMask = (1u << kStateBits) - 1;
constexpr std::uint64_t kMsPerSecond = 1000;
constexpr std::uint64_t kMsPerMinute = 60 * kMsPerSecond;
}  // namespace

CKZDravik::CKZDravik(CKZEventClient& sink, platform::Clock& clock, const LoaderProfile& profile)
    : x75::CTimer(kPollLimitMs, kTimerSlots, clock), sink_(sink), profile_(profile) {}

// Ends the timer thread while lock_ and the other members that OnTimer uses still exist.
CKZDravik::~CKZDravik() { StopTimerThread(); }

bool CKZDravik::JobRunning() const {
    std::lock_guard guard(lock_);
    return handler_ != nullptr;
}

std::uint32_t CKZDravik::Baud() const {
    std::lock_guard guard(lock_);
    return baud_;
}

JobErrors CKZDravik::Errors() const {
    std::lock_guard guard(lock_);
    return errors_;
}

JobFailure CKZDravik::FailedBy() const {
    std::lock_guard guard(lock_);
    return failedBy_;
}

std::int32_t CKZDravik::OnStringEvent(std::int32_t, const char*) {
    LogF(kLogUpload, "\t<!>Text event received. it can't be from c166 loader instance processed\n");
    return kFailure;
}

std::int32_t CKZDravik::OnEvent(std::int32_t code, std::int32_t length, void* data) {
    std::lock_guard guard(lock_);
    if (handler_ == nullptr) return kFailure;
    if (code == kEventReceived && length > 0 && data != nullptr)
        receive_.Append(static_cast<std::size_t>(length), static_cast<const std::uint8_t*>(data));
    // One delivery can satisfy several waits. With 256-byte blocks, an upload's acknowledgement,
    // data and check byte may arrive as 258 bytes at once: the first pass takes 1 and awaits 257,
    // the second finds them already there.
    while (handler_ != nullptr && receive_.Used() >= receive_.awaited) {
        receive_.awaited = CKZBuffer::kAwaitNothing;
        // This wait is met, so its timer goes before the handler runs. A handler that wants to
        // wait again has to arm a new one.
        StopJobTimer();
        handling_ = code;
        // Returning 0 leaves the loop. That matters when a job has ended, because the sink may
        // have started another from the final event, and this event is not meant for it.
        if ((this->*handler_)(code) == 0) break;
    }
    FailJobWithoutWait();
    return 0;
}

void CKZDravik::OnTimer(x75::TimerKey id, x75::TimerKey owner, std::int32_t) {
    std::lock_guard guard(lock_);
    // An expiry whose timer was stopped or replaced while it waited for the
    // lock belongs to a request that has been answered: it is no time-out.
    if (handler_ == nullptr || id != reinterpret_cast<x75::TimerKey>(this) || owner != armedKey_) return;
    // The timer has fired, so there is nothing left to kill, and a key that is still 0 after the
    // handler shows that it armed no other.
    armedKey_ = 0;
    // The wait is over: bytes that come late must not be taken for the answer
    // of a state that awaits none (they would stop its timer for good).
    receive_.awaited = CKZBuffer::kAwaitNothing;
    handling_ = kEventTimeout;
    (this->*handler_)(kEventTimeout);
    FailJobWithoutWait();
}

void CKZDravik::FailJobWithoutWait() {
    if (handler_ == nullptr || armedKey_ != 0) return;
    LogF(kLogJob, "<!>Job left waiting without a time limit\n");
    AbandonJob();
}

void CKZDravik::AbandonJob() {
    CloseFile(0);
    FinishJob(false);
}

void CKZDravik::LineLost() {
    std::lock_guard guard(lock_);
    if (handler_ == nullptr) return;
    LogF(kLogJob, "<!>The line to the boot loader is lost\n");
    // Set before the job ends, because the sink may ask FailedBy() from inside the failure event.
    failedBy_ = JobFailure::LineLost;
    AbandonJob();
}

// Arming number 5 in state 2 gives the key 0x502. The number tells two armings of the same state
// apart, and as it is raised first, even the first arming in state 0 gives 0x100 and not the 0
// that means no timer.
void CKZDravik::ArmTimer(std::int32_t ms, std::uint32_t state) {
    StopJobTimer();
    ++armings_;
    const x75::TimerKey key = static_cast<x75::TimerKey>((static_cast<std::uint64_t>(armings_) << kStateBits) |
                                                         (state & kStateMask));
    // If the timer is refused, armedKey_ stays 0, and the check that follows the handler fails the
    // job.
    if (SetTimer(reinterpret_cast<x75::TimerKey>(this), ms, 'm', key) != 0) armedKey_ = key;
}

void CKZDravik::StopJobTimer() {
    if (armedKey_ == 0) return;
    KillTimer(reinterpret_cast<x75::TimerKey>(this), armedKey_);
    // Clearing the key also makes OnTimer drop an expiry that is already waiting for the lock.
    armedKey_ = 0;
}

void CKZDravik::StartJobStatistics() {
    jobStartTick_ = TimerClock().NowMs();
    // The timer counts go on from job to job, so Report subtracts this snapshot.
    timersAtStart_ = Statistics();
    errors_ = JobErrors{};
    failedBy_ = JobFailure::Other;
    lastAnswerNegative_ = false;
}

void CKZDravik::BeginJob(Handler handler, std::int32_t category, const char* format, ...) {
    StartJobStatistics();
    // A timer or bytes left over from before must not count towards the first wait of the new job.
    StopJobTimer();
    receive_.Remove(CKZBuffer::kRemoveAll);
    send_.Remove(CKZBuffer::kRemoveAll);
    receive_.awaited = CKZBuffer::kAwaitNothing;
    handler_ = handler;
    repetition_ = 0;
    state_ = 0;
    va_list args;
    va_start(args, format);
    LogV(category, format, args);
    va_end(args);
}

std::string CKZDravik::Report(bool success) const {
    const std::uint64_t now = TimerClock().NowMs();
    // The difference is taken in whichever direction is positive, as an unsigned subtraction would
    // otherwise wrap if the clock had gone back.
    const std::uint64_t ms = now > jobStartTick_ ? now - jobStartTick_ : jobStartTick_ - now;
    const x75::TimerStatistics t = Statistics();
    const char* const p = "\t";
    char text[kLogSize * 2];
    // A job of 83456 ms is shown as 01:23:456.
    std::snprintf(text, sizeof text,
                  "%s%s"
                  "%sTotal time(m:s:ms) ................ : %.2d:%.2d:%.3d\n"
                  "%sLocal timers\n"
                  "%s\tStarted ................... : %d\n"
                  "%s\tStopped ................... : %d\n"
                  "%s\tExpired ................... : %d\n"
                  "%sErrors\n"
                  "%s\tRepeats of local operations : %d\n"
                  "%s\tCheck summ error .......... : %d\n"
                  "%s\tNegative device answer(NACK): %d\n"
                  "%s\tRepeats worst case ........ : %d\n",
                  p, success ? "Job complete.\n" : "<!>Job _f_a_i_l_e_d_.\n", p, static_cast<int>(ms / kMsPerMinute),
                  static_cast<int>(ms % kMsPerMinute / kMsPerSecond), static_cast<int>(ms % kMsPerSecond), p, p,
                  static_cast<int>(t.set - timersAtStart_.set), p, static_cast<int>(t.stopped - timersAtStart_.stopped),
                  p, static_cast<int>(t.fired - timersAtStart_.fired), p, p, static_cast<int>(errors_.repetitions), p,
                  static_cast<int>(errors_.checksumErrors), p, static_cast<int>(errors_.negativeAnswers), p,
                  static_cast<int>(errors_.worstRepetitions));
    return text;
}

// The order matters: the timer is stopped first so that the report counts it, and the handler is
// cleared before the sink hears of the end, so that the sink may start the next job from inside
// that event. Nothing here touches the job afterwards.
void CKZDravik::FinishJob(bool success) {
    StopJobTimer();
    handler_ = nullptr;
    const std::string report = Report(success);
    sink_.OnStringEvent(kLogJob, report.c_str());
    Raise(success ? kEventJobDone : kEventJobFailed, 0, nullptr);
}

void CKZDravik::SendByte(std::uint8_t byte) {
    send_.Append(1, &byte);
    SendBuffer(send_);
    send_.Remove(CKZBuffer::kRemoveAll);
}

// The frame is appended to send_, so anything left in it would go out ahead of the command; it is
// emptied again after sending.
void CKZDravik::SendCommand(std::uint8_t command, std::uint16_t argument1, std::uint16_t argument2) {
    const CommandFrame frame = BuildCommandFrame(command, argument1, argument2);
    send_.Append(frame.size(), frame.data());
    SendBuffer(send_);
    send_.Remove(CKZBuffer::kRemoveAll);
}

// The buffer is not emptied here, which lets a caller keep a block for a repetition.
bool CKZDravik::SendBuffer(CKZBuffer& buffer) {
    if (Raise(kEventSend, static_cast<std::int32_t>(buffer.Used()), buffer.Data()) >= 0) return true;
    failedBy_ = JobFailure::LineLost;  // a port that takes no bytes has no working line
    return false;
}

// With `consume` the answer byte is removed, so that a record or block behind it starts at index
// 0. Only a check for kAck counts a different byte as a negative answer; an empty buffer returns
// false and counts nothing.
bool CKZDravik::CheckAnswer(std::uint8_t expected, bool consume) {
    if (receive_.Empty()) return false;
    const std::uint8_t first = receive_.Data()[0];
    if (consume) receive_.Remove(1);
    lastAnswerNegative_ = expected == kAck && first != kAck;
    if (lastAnswerNegative_) ++errors_.negativeAnswers;
    return first == expected;
}

bool CKZDravik::VerifyChecksum(const std::uint8_t* data, std::size_t n, std::uint8_t check) {
    if (CalcChecksum(data, n) == check) return true;
    ++errors_.checksumErrors;
    return false;
}

bool CKZDravik::WriteUploadedBlock(std::size_t n, const std::uint8_t* data) {
    const bool written =
        Raise(kEventWriteFile, static_cast<std::int32_t>(n), const_cast<std::uint8_t*>(data)) >= 0;
    LogF(kLogUpload, "\tUpload ....... success[ BLOCK SIZE :%.4d ]\n", static_cast<int>(n));
    if (!written) LogF(kLogUpload, "<!> write block to file  f_a_i_l_e_d\n");
    return written;
}

bool CKZDravik::ReadDownloadBlock(std::size_t n, CKZBuffer& block) {
    // One byte more than the data is reserved for the check byte: a 256-byte block takes 257
    // bytes.
    std::uint8_t* data = block.GetBuffer(n + 1);
    if (data == nullptr || Raise(kEventReadFile, static_cast<std::int32_t>(n), data) < 0) {
        failedBy_ = JobFailure::FileUnreadable;
        LogF(kLogUpload, "<!> read block from file f_a_i_l_e_d\n");
        return false;
    }
    data[n] = CalcChecksum(data, n);
    // The sink wrote straight into the memory, so the buffer has to be told how much it now holds.
    block.SetUsed(n + 1);
    return true;
}

// A `keep` of 0 drops the file and 1 keeps it. The sink gets a pointer to the parameter, which is
// valid only during the call.
void CKZDravik::CloseFile(std::int32_t keep) { Raise(kEventCloseFile, sizeof keep, &keep); }

void CKZDravik::RaiseProgress(std::int32_t percent) {
    ProgressData progress{percent, nullptr};
    Raise(kEventProgress, sizeof progress, &progress);
}

// Call this before sending: emptying the buffer drops late bytes of an earlier answer, but would
// also drop a quick answer to the new request.
void CKZDravik::Await(std::uint32_t count) {
    receive_.Remove(CKZBuffer::kRemoveAll);
    receive_.awaited = count;
}

bool CKZDravik::Repeat() {
    // With a limit of 3, three calls in a row return true and the fourth returns false. The reason
    // for the failure comes from the event being handled.
    if (repetition_ >= kMaxRepetitions) {
        if (handling_ == kEventTimeout)
            failedBy_ = JobFailure::NoAnswer;
        else
            failedBy_ = lastAnswerNegative_ ? JobFailure::Refused : JobFailure::Other;  // Other: damaged answers
        return false;
    }
    ++repetition_;
    ++errors_.repetitions;
    // repetition_ starts again with each new operation, so the longest run is kept separately from
    // the total.
    errors_.worstRepetitions = std::max(errors_.worstRepetitions, repetition_);
    return true;
}

void CKZDravik::LogF(std::int32_t category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(category, format, args);
    va_end(args);
}

void CKZDravik::LogV(std::int32_t category, const char* format, va_list args) {
    sink_.OnStringEvent(category, platform::FormatTextV(kLogSize, format, args).c_str());
}

std::int32_t CKZDravik::Raise(std::int32_t code, std::int32_t length, void* data) {
    return sink_.OnEvent(code, length, data);
}

// ---------------------------------------------------------------- start

int CKZDravik::StartDevice() {
    std::lock_guard guard(lock_);
    BeginJob(&CKZDravik::OnStartState, kLogJob, "Device starting job started\n");
    ArmTimer(static_cast<std::int32_t>(profile_.firstTimerMs), state_);
    return 1;
}

// The time-out is the normal way forward here: it ends the pause before the command. No answer is
// awaited, so success does not mean that the device confirmed the start.
int CKZDravik::OnStartState(std::int32_t code) {
    if (code != kEventTimeout) {
        LogF(kLogDetect, "\tNot awaited event occured[code %X]\n", static_cast<unsigned>(code));
        // OnEvent stopped the timer before this call; without a new one the job would be failed.
        ArmTimer(static_cast<std::int32_t>(profile_.firstTimerMs), state_);  // still waiting
        return 0;
    }
    SendCommand(kCmdStart, GetStartArgument(), 0);
    FinishJob(true);
    return 0;
}

// ---------------------------------------------------------------- 32-bit write

int CKZDravik::WriteDword(std::uint32_t command, std::uint32_t value) {
    std::lock_guard guard(lock_);
    BeginJob(&CKZDravik::OnWriteDwordState, kLogWriteDword, "Common DWORD(%.2X)[%.8X] write job started\n",
             command & 0xFF, value);
    // Kept in members because each repetition sends them again.
    dwordCommand_ = command;
    dwordValue_ = value;
    SendWriteDword();
    return 1;
}

// The low half goes first: 0x12345678 is sent as the arguments 0x5678 and 0x1234.
void CKZDravik::SendWriteDword() {
    Await(1);
    SendCommand(static_cast<std::uint8_t>(dwordCommand_), static_cast<std::uint16_t>(dwordValue_),
                static_cast<std::uint16_t>(dwordValue_ >> 16));
    ArmTimer(RateWait(profile_.requestPerBaud, baud_, profile_.requestExtraMs), state_);
}

int CKZDravik::OnWriteDwordState(std::int32_t code) {
    if (code != kEventTimeout && CheckAnswer(kAck, true)) {
        FinishJob(true);
        return 0;
    }
    // A time-out and a wrong answer byte are treated alike; both use up a repetition.
    if (!Repeat()) {
        FinishJob(false);
        return 0;
    }
    LogF(kLogWriteDwordRepeat, "\tRepetition\n");
    SendWriteDword();
    return 1;
}

}  // namespace devlink::loader
