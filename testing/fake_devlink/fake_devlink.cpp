// The fake device link: every request is logged and answered only as a test
// scripted it; records are queued and announced through the sink.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devlink/devlink.h"
#include "testing/fake_devlink/fake_devlink.h"
#include "testing/fake_devlink/record_out.h"

// C linkage keeps the names unmangled so that dlsym finds them, and default visibility exports
// them even in a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One scripted reply. It stays in the list after use, so it answers every later request of the
// same job until a reset.
struct Answer {
    int32_t onRequest;
    int32_t postJob;
    int32_t delayMs;
    bool withRecord;
    ResultRecord record;
};

// A reply that a request has set off, with its own copy of the record and the time at which it is
// to be posted.
struct Due {
    std::chrono::steady_clock::time_point at;
    int32_t postJob;
    bool withRecord;
    ResultRecord record;
};

// One mutex guards the script, the pending replies, the record queue and the call log. Request
// turns matching answers into Due entries, and a worker thread moves each one to the queue and
// posts it when its time comes. Posts are made without the mutex, so a receiver may call back in.
class Fake {
public:
    // Destroying a std::thread that is still joinable would end the process, so the worker is
    // joined first.
    ~Fake() { Stop(); }

    // Only the pointer is kept, so the sink must outlive the posts that use it.
    void SetSink(const MessageSink* sink) {
        std::lock_guard lock(mutex_);
        sink_ = sink;
    }
    // The worker is joined before anything is cleared, so a reply it was still delivering cannot
    // leave a record behind. The sink stays set. Must not be called on the worker thread, which
    // cannot join itself.
    void Reset() {
        Stop();
        std::lock_guard lock(mutex_);
        answers_.clear();
        queue_.clear();
        calls_.clear();
    }
    // Drops queued records and pending replies but keeps the script and the call log, so a test
    // can script answers before the program starts its test thread.
    void ClearQueue() {
        std::lock_guard lock(mutex_);
        queue_.clear();
        due_.clear();
    }
    void AddAnswer(const Answer& a) {
        std::lock_guard lock(mutex_);
        answers_.push_back(a);
    }
    void Request(int32_t job, const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_ += call + ";";
        // Every answer scripted for this job becomes due, each with its own delay from now. With
        // answers of 50 ms and 10 ms, the second is posted first.
        for (const Answer& a : answers_)
            if (a.onRequest == job)
                due_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(a.delayMs), a.postJob,
                                a.withRecord, a.record});
        // The worker starts with the first request and again with the first one after a reset,
        // since a joined thread is no longer joinable.
        if (!worker_.joinable()) {
            running_ = true;
            worker_ = std::thread([this] { Run(); });
        }
        // Wakes the worker even when it is sleeping towards a later time, because the new reply
        // may be due sooner.
        changed_.notify_all();
    }
    void PostNow(int32_t job, const ResultRecord* record) {
        const MessageSink* sink;
        {
            // The record is queued and the sink read under the lock, but the post waits until the
            // lock is released: a receiver that reads the record at once needs the same mutex.
            std::lock_guard lock(mutex_);
            if (record != nullptr) queue_.push_back(*record);
            sink = sink_;
        }
        platform::PostTo(sink, RESULT_MESSAGE, 0, job);
    }
    bool Pop(ResultRecord& out) {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        out = queue_.front();
        queue_.pop_front();
        return true;
    }
    std::string Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void Stop() {
        {
            // Clearing the flag under the mutex means the worker cannot miss the wake-up between
            // testing it and starting to wait.
            std::lock_guard lock(mutex_);
            running_ = false;
            due_.clear();
            changed_.notify_all();
        }
        // Joined outside the lock, because the worker must take the mutex again before it can
        // leave its loop.
        if (worker_.joinable()) worker_.join();
    }
    // Holds the mutex except while waiting or posting. After each of those it starts over from the
    // top, since requests or a stop may have changed everything meanwhile.
    void Run() {
        std::unique_lock lock(mutex_);
        while (running_) {
            if (due_.empty()) {
                changed_.wait(lock);
                continue;
            }
            // For equal times min_element gives the first entry, so such replies keep their
            // scripted order.
            auto next = std::min_element(due_.begin(), due_.end(),
                                         [](const Due& a, const Due& b) { return a.at < b.at; });
            // A copy, because the wait below releases the mutex and another thread may then change
            // the vector that the iterator points into.
            const auto at = next->at;
            if (std::chrono::steady_clock::now() < at) {
                changed_.wait_until(lock, at);
                continue;
            }
            // Copied out before the erase, which invalidates the iterator.
            Due d = *next;
            due_.erase(next);
            // Queued before the post, so the record is there when the receiver reacts to the
            // message.
            if (d.withRecord) queue_.push_back(d.record);
            const MessageSink* sink = sink_;
            // The mutex is not recursive; a receiver that read a record or made a request during
            // the post would otherwise block on it.
            lock.unlock();
            platform::PostTo(sink, RESULT_MESSAGE, 0, d.postJob);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    const MessageSink* sink_ = nullptr;
    std::vector<Answer> answers_;
    std::vector<Due> due_;
    std::deque<ResultRecord> queue_;
    std::string calls_;
    std::thread worker_;
    bool running_ = false;
};

// Created on first use and shared by all the exports, so the script and the program under test act
// on the same fake.
Fake& fake() {
    static Fake f;
    return f;
}

// A null pointer is logged as "", the same as an empty text. Quotes inside the text are not
// escaped.
std::string Quoted(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

}  // namespace

// Old records go first, then the sink is set, and only then is the request made, so an answer
// scripted for DVLC_NONE reaches the new sink. EndTestThread and DVLTRACE use the same job and set
// off the same answers.
FAKE_EXPORT void TestThread(const MessageSink* sink) {
    fake().ClearQueue();
    fake().SetSink(sink);
    fake().Request(DVLC_NONE, "TestThread");
}
// Clearing comes before the request, so replies that this request itself sets off are kept. The
// sink is not removed.
FAKE_EXPORT void EndTestThread() {
    fake().ClearQueue();
    fake().Request(DVLC_NONE, "EndTestThread");
}
FAKE_EXPORT int32_t ReadStructure(int32_t* Available, int32_t* PassA, int32_t* ErrorCodeA, int32_t* PassB,
                                  int32_t* ErrorCodeB, int32_t* PassC, int32_t* ErrorCodeC, int32_t* PassD,
                                  int32_t* ErrorCodeD, char* StringA, char* StringB, char* StringC, char* StringD,
                                  char* StringE, char* StringF, char* StringG, char* StringH, char* StringI,
                                  char* StringJ, char* StringPath) {
    ResultRecord r;
    // With nothing queued, only Available is written; the other outputs keep what the caller had
    // in them.
    if (!fake().Pop(r)) {
        *Available = 0;
        return 1;
    }
    *Available = 1;
    // Each text is written at full field size plus a NUL, so every text buffer needs
    // RESULT_TEXT_SIZE + 1 bytes and the path buffer RESULT_PATH_SIZE + 1.
    fake_devlink::RecordOut(r, PassA, ErrorCodeA, PassB, ErrorCodeB, PassC, ErrorCodeC, PassD, ErrorCodeD,
                            {StringA, StringB, StringC, StringD, StringE, StringF, StringG, StringH, StringI, StringJ},
                            StringPath);
    return 0;
}

FAKE_EXPORT void RequestDLLVersion() { fake().Request(DVLC_DLL_VERSION, "RequestDLLVersion"); }
FAKE_EXPORT void RequestOpenCommport(int32_t port) {
    fake().Request(DVLC_OPEN_COMM_PORT, "RequestOpenCommport(" + std::to_string(port) + ")");
}
FAKE_EXPORT void DetectLine() { fake().Request(DVLC_DETECTED_LINE, "DetectLine"); }
// Only the type reaches the log; a test cannot check the other seven arguments through it.
FAKE_EXPORT void SetupLine(int32_t type, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    fake().Request(DVLC_SETUP_LINE, "SetupLine(" + std::to_string(type) + ")");
}
FAKE_EXPORT void CFI(const char* number) { fake().Request(DVLC_CFI, "CFI(" + Quoted(number) + ")"); }
FAKE_EXPORT void Layer1() { fake().Request(DVLC_LAYER1, "Layer1"); }
#ifndef FAKE_DEVLINK_WITHOUT_LAYER2
FAKE_EXPORT void Layer2() { fake().Request(DVLC_LAYER2, "Layer2"); }
#endif
FAKE_EXPORT void SetConfiguration(const char* bus, int32_t noTermination, const char* b1, const char* b2,
                                  const char* speech) {
    fake().Request(DVLC_SET_CONFIGURATION, "SetConfiguration(" + Quoted(bus) + "," + std::to_string(noTermination) +
                                               "," + Quoted(b1) + "," + Quoted(b2) + "," + Quoted(speech) + ")");
}
FAKE_EXPORT void DataCall(int32_t direction) {
    fake().Request(DVLC_DATA_CALL, "DataCall(" + std::to_string(direction) + ")");
}
FAKE_EXPORT void Service(int32_t kind, int32_t value, int32_t index) {
    fake().Request(DVLC_SERVICE, "Service(" + std::to_string(kind) + "," + std::to_string(value) + "," +
                                     std::to_string(index) + ")");
}
FAKE_EXPORT void Supplimentary(int32_t code, int32_t bearer, const char* number, const char* sub) {
    fake().Request(DVLC_SUPPL_SERVICE, "Supplimentary(" + std::to_string(code) + "," + std::to_string(bearer) + "," +
                                           Quoted(number) + "," + Quoted(sub) + ")");
}
FAKE_EXPORT void BERT(int32_t channel, int32_t service, const char* duration, int32_t pattern, const char* user,
                      const char* number) {
    fake().Request(DVLC_BERT, "BERT(" + std::to_string(channel) + "," + std::to_string(service) + "," +
                                  Quoted(duration) + "," + std::to_string(pattern) + "," + Quoted(user) + "," +
                                  Quoted(number) + ")");
}
FAKE_EXPORT void Break() { fake().Request(DVLC_BREAK, "Break"); }
FAKE_EXPORT void TraceOn(const char* path) { fake().Request(DVLC_TRACE_ON, "TraceOn(" + Quoted(path) + ")"); }
FAKE_EXPORT void TraceOff() { fake().Request(DVLC_TRACE_OFF, "TraceOff"); }
FAKE_EXPORT void DVLTRACE(const char* text) { fake().Request(DVLC_NONE, "DVLTRACE(" + Quoted(text) + ")"); }
FAKE_EXPORT void UploadTRL() { fake().Request(DVLC_UPLOAD_TEST_RESULT_LIST, "UploadTRL"); }
FAKE_EXPORT void UploadTR(const char* entry, const char* path) {
    fake().Request(DVLC_UPLOADTR_TEST_RESULT, "UploadTR(" + Quoted(entry) + "," + Quoted(path) + ")");
}
FAKE_EXPORT void ClearTR(const char* entry) {
    fake().Request(DVLC_CLEAR_TEST_RESULT, "ClearTR(" + Quoted(entry) + ")");
}
FAKE_EXPORT int32_t ConvertVtm2Lnt(const char* path) {
    fake().Request(DVLC_COMVERV_VTM2LNT, "ConvertVtm2Lnt(" + Quoted(path) + ")");
    return 0;
}
// Shares its job with ConvertVtm2Lnt, so an answer scripted for that job is set off by both calls.
FAKE_EXPORT int32_t DoConvertVtm2Lnt(int32_t action, int32_t second) {
    fake().Request(DVLC_COMVERV_VTM2LNT, "DoConvertVtm2Lnt(" + std::to_string(action) + "," +
                                             std::to_string(second) + ")");
    return 0;
}

FAKE_EXPORT void FakeDevlink_Reset() { fake().Reset(); }
FAKE_EXPORT void FakeDevlink_Answer(int32_t onRequest, int32_t postJob, int32_t delayMs, const ResultRecord* record) {
    // The record is copied, so the test may let go of its own once this returns.
    Answer a{onRequest, postJob, delayMs, record != nullptr, {}};
    if (record != nullptr) a.record = *record;
    fake().AddAnswer(a);
}
FAKE_EXPORT void FakeDevlink_Post(int32_t job, const ResultRecord* record) { fake().PostNow(job, record); }
// Returns the full length even when the text was cut. With "Layer1;Layer2;" logged and a size of
// 10, the buffer gets "Layer1;La" and a NUL, and the result is 14. A size of zero or less leaves
// the buffer alone.
FAKE_EXPORT int32_t FakeDevlink_Calls(char* buffer, int32_t size) {
    std::string calls = fake().Calls();
    if (size > 0) {
        std::size_t n = std::min<std::size_t>(calls.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, calls.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int32_t>(calls.size());
}
