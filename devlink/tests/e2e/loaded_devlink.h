/*
 * Loads the library once per process and gives the tests typed pointers to its functions, with a
 * window that turns the library's callbacks into records a test can wait for. A callback queues
 * its message under the mutex and wakes the waiting thread, which takes the oldest message and
 * then calls ReadStructure for the record behind it. Messages and records are paired by order
 * alone, so a ReadStructure call made outside the window would shift the pairing. A window must
 * exist before its sink is handed to the library.
 */
#pragma once
// libdevlink.so as the programs use it: loaded with dlopen from the program
// folder (it finds its libx75port.so beside it), functions bound by name,
// results announced to a MessageSink and fetched with ReadStructure.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "devlink/devlink.h"
#include "testing/dl/shared_library.h"

namespace devlink::e2e {

// The pointer types come from the declarations in devlink.h, so a changed signature there reaches
// the callers at compile time. The names given to Bind in Load are plain strings, which the
// compiler cannot check against them.
struct DevlinkLibrary {
    decltype(&::TestThread) TestThread;
    decltype(&::EndTestThread) EndTestThread;
    decltype(&::ReadStructure) ReadStructure;
    decltype(&::RequestDLLVersion) RequestDLLVersion;
    decltype(&::RequestOpenCommport) RequestOpenCommport;
    decltype(&::SetConfiguration) SetConfiguration;
    decltype(&::Break) Break;
    decltype(&::DetectLine) DetectLine;
    decltype(&::SetupLine) SetupLine;
    decltype(&::UploadTRL) UploadTRL;
    decltype(&::UploadTR) UploadTR;
    decltype(&::ClearTR) ClearTR;
    decltype(&::TraceOn) TraceOn;
    decltype(&::TraceOff) TraceOff;
    decltype(&::SetNoticeCallback) SetNoticeCallback;
    decltype(&::_DVLOpen) DVLOpen;
    decltype(&::_DVLClose) DVLClose;
    decltype(&::_DVLSetupLine) DVLSetupLine;
    decltype(&::_DVLCreateTest) DVLCreateTest;
    decltype(&::_DVLStartTest) DVLStartTest;
    decltype(&::_DVLGetTestResult) DVLGetTestResult;
    decltype(&::Layer1) Layer1;
    decltype(&::Layer2) Layer2;
    decltype(&::DataCall) DataCall;
    decltype(&::Service) Service;
    decltype(&::Supplimentary) Supplimentary;
    decltype(&::BERT) BERT;
    decltype(&::CFI) CFI;
    decltype(&::CFI_Delete) CFI_Delete;
    decltype(&::CFI_Provide) CFI_Provide;
    decltype(&::ConvertVtm2Lnt) ConvertVtm2Lnt;
    decltype(&::DoConvertVtm2Lnt) DoConvertVtm2Lnt;

    static const DevlinkLibrary& Get() {
        // The static is set up by the first call, and the language makes that safe between
        // threads. If Load throws, the next call tries again.
        static const DevlinkLibrary library = Load(LINTOR_DEVLINK_LIBRARY);
        return library;
    }

private:
    static DevlinkLibrary Load(const char* path) {
        void* h = testing_dl::OpenLibrary(path);
        DevlinkLibrary l{};
        testing_dl::Bind(h, l.TestThread, "TestThread");
        testing_dl::Bind(h, l.EndTestThread, "EndTestThread");
        testing_dl::Bind(h, l.ReadStructure, "ReadStructure");
        testing_dl::Bind(h, l.RequestDLLVersion, "RequestDLLVersion");
        testing_dl::Bind(h, l.RequestOpenCommport, "RequestOpenCommport");
        testing_dl::Bind(h, l.SetConfiguration, "SetConfiguration");
        testing_dl::Bind(h, l.Break, "Break");
        testing_dl::Bind(h, l.DetectLine, "DetectLine");
        testing_dl::Bind(h, l.SetupLine, "SetupLine");
        testing_dl::Bind(h, l.UploadTRL, "UploadTRL");
        testing_dl::Bind(h, l.UploadTR, "UploadTR");
        testing_dl::Bind(h, l.ClearTR, "ClearTR");
        testing_dl::Bind(h, l.TraceOn, "TraceOn");
        testing_dl::Bind(h, l.TraceOff, "TraceOff");
        testing_dl::Bind(h, l.SetNoticeCallback, "SetNoticeCallback");
        // The exported names of this group begin with an underscore that the members leave out, so
        // member and string differ here.
        testing_dl::Bind(h, l.DVLOpen, "_DVLOpen");
        testing_dl::Bind(h, l.DVLClose, "_DVLClose");
        testing_dl::Bind(h, l.DVLSetupLine, "_DVLSetupLine");
        testing_dl::Bind(h, l.DVLCreateTest, "_DVLCreateTest");
        testing_dl::Bind(h, l.DVLStartTest, "_DVLStartTest");
        testing_dl::Bind(h, l.DVLGetTestResult, "_DVLGetTestResult");
        testing_dl::Bind(h, l.Layer1, "Layer1");
        testing_dl::Bind(h, l.Layer2, "Layer2");
        testing_dl::Bind(h, l.DataCall, "DataCall");
        testing_dl::Bind(h, l.Service, "Service");
        testing_dl::Bind(h, l.Supplimentary, "Supplimentary");
        testing_dl::Bind(h, l.BERT, "BERT");
        testing_dl::Bind(h, l.CFI, "CFI");
        testing_dl::Bind(h, l.CFI_Delete, "CFI_Delete");
        testing_dl::Bind(h, l.CFI_Provide, "CFI_Provide");
        testing_dl::Bind(h, l.ConvertVtm2Lnt, "ConvertVtm2Lnt");
        testing_dl::Bind(h, l.DoConvertVtm2Lnt, "DoConvertVtm2Lnt");
        return l;
    }
};

// One fetched record with the message that announced it.
struct Result {
    std::uintptr_t wParam = 0;
    // The lParam of the message, compared with the DVLC_ constants to tell which request a record
    // answers.
    std::intptr_t job = 0;
    std::int32_t numbers[8] = {};
    // The extra byte leaves room for the ending zero after a text of RESULT_TEXT_SIZE characters.
    char texts[RESULT_TEXT_COUNT][RESULT_TEXT_SIZE + 1] = {};
    char path[RESULT_PATH_SIZE + 1] = {};
    std::int32_t PassA() const { return numbers[0]; }
    std::int32_t ErrorCodeA() const { return numbers[1]; }
    std::string Text(int i) const { return texts[i]; }
};

// The window the results are announced to: it keeps the messages in order
// and, like the main program, reads one record per message.
class ResultWindow {
public:
    // The sink holds the address of this window, so the window has to stay in place for as long as
    // the library may announce to it.
    MessageSink sink{this, &ResultWindow::Post};

    std::optional<Result> Next(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The condition is tested before waiting, so a message queued earlier is taken at once.
        if (!cv_.wait_for(lock, limit, [&] { return !messages_.empty(); })) return std::nullopt;
        auto [message, wParam, lParam] = messages_.front();
        messages_.pop_front();
        // Released before the call into the library, so that Post can queue further messages while
        // ReadStructure runs.
        lock.unlock();
        Result r;
        r.wParam = wParam;
        r.job = lParam;
        std::int32_t available = 0;
        auto& t = r.texts;
        DevlinkLibrary::Get().ReadStructure(&available, &r.numbers[0], &r.numbers[1], &r.numbers[2], &r.numbers[3],
                                            &r.numbers[4], &r.numbers[5], &r.numbers[6], &r.numbers[7], t[0], t[1],
                                            t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], r.path);
        // Stays 0 unless ReadStructure sets it, so a message that has no record throws here and is
        // not mistaken for an empty result.
        if (available != 1) throw std::runtime_error("a message without its record");
        return r;
    }
    // Skips other records until one of `job` comes.
    std::optional<Result> WaitForJob(std::intptr_t job, std::chrono::milliseconds limit) {
        // One deadline covers the whole search. With a limit of 2 s and another job's record after
        // 500 ms, the next wait gets about 1500 ms.
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // The cast drops fractions of a millisecond, so less than 1 ms left counts as expired.
            // A limit of 0 returns without looking at the queue.
            if (left.count() <= 0) return std::nullopt;
            auto r = Next(left);
            // An empty result means that Next timed out. A record of another job has already left
            // the queue and cannot be fetched again.
            if (!r || r->job == job) return r;
        }
    }

private:
    // Static, so that it fits the sink's plain function pointer; the context brings the window
    // back. It may run on a thread of the library, hence the lock.
    static void Post(void* context, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        auto* self = static_cast<ResultWindow*>(context);
        std::lock_guard lock(self->mutex_);
        self->messages_.push_back({message, wParam, lParam});
        self->cv_.notify_all();
    }
    // The field order must match both the braces in Post and the names unpacked in Next.
    struct Message {
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Message> messages_;
};

}  // namespace devlink::e2e
