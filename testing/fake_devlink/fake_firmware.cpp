// The fake firmware loader: FW_ exports that answer only as a test scripted
// them, and the notice callback export.
#include "testing/fake_devlink/fake_firmware.h"
#include "testing/fake_devlink/record_out.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The highest port accepted by the exports that check it: 7 passes, 8 is refused.
constexpr int32_t kLastPort = 7;
constexpr int32_t kRefused = 1;
constexpr int32_t kNoLoader = 2;

struct Answer {
    int32_t wParam;
    bool withRecord;
    ResultRecord record;
};

// The whole state of the fake. There is no lock and no thread here, so answers are posted before
// the export that caused them returns.
struct Loader {
    bool open = false;
    int32_t port = 0;
    const MessageSink* window = nullptr;
    std::deque<ResultRecord> queue;
    // Result to return, by command.
    std::map<int32_t, int32_t> refusals;
    std::map<int32_t, std::vector<Answer>> answers;
    std::string calls;
    NoticeCallback notice = nullptr;
    void* noticeContext = nullptr;

    // While closed, the record is dropped but the message is still posted, to the window and with
    // the port of the last successful open.
    void Post(int32_t wParam, const ResultRecord* record) {
        if (record != nullptr && open) queue.push_back(*record);
        platform::PostTo(window, RESULT_MESSAGE, static_cast<std::uintptr_t>(wParam), port);
    }
    void Answered(int32_t command) {
        // Looking up a command without a script adds an empty list, so nothing is posted.
        for (const Answer& a : answers[command]) Post(a.wParam, a.withRecord ? &a.record : nullptr);
    }
    // 0 means not refused, so scripting a result of 0 lifts an earlier refusal.
    int32_t Refusal(int32_t command) {
        auto it = refusals.find(command);
        return it == refusals.end() ? 0 : it->second;
    }
};

Loader& loader() {
    static Loader l;
    return l;
}

void Log(const std::string& call) { loader().calls += call + ";"; }

}  // namespace

FAKE_EXPORT int32_t FW_OpenCommport(const MessageSink* window, int32_t port, int32_t baud, int32_t unused) {
    // Logged before any check, so refused calls show up in the log too.
    Log("FW_OpenCommport(" + std::to_string(port) + "," + std::to_string(baud) + "," + std::to_string(unused) + ")");
    Loader& l = loader();
    if (port > kLastPort) return kRefused;
    // A refusal leaves before the state is touched: a loader opened earlier stays open with its
    // port, window and queue.
    if (const int32_t refusal = l.Refusal(DVLC_FW_OPEN_COMM_PORT)) return refusal;
    // All of this must be set before the answers go out, because Post queues records only while
    // open and uses the window and port stored here. Clearing the queue later would lose the
    // records just answered.
    l.open = true;
    l.port = port;
    l.window = window;
    l.queue.clear();
    l.Answered(DVLC_FW_OPEN_COMM_PORT);
    return 0;
}

FAKE_EXPORT int32_t FW_CloseCommport(int32_t port) {
    Log("FW_CloseCommport(" + std::to_string(port) + ")");
    Loader& l = loader();
    if (port > kLastPort) return kRefused;
    // Closing when nothing is open still succeeds, but posts nothing.
    if (l.open) {
        // As the library: the close is announced, then the queue is freed.
        l.Post(DVLC_FW_CLOSE_COMM_PORT, nullptr);
        // The window and port are kept, so a later FakeFirmware_Post still reaches the program.
        l.open = false;
        l.queue.clear();
    }
    return 0;
}

// Never succeeds: an open loader refuses, and without one the result is kNoLoader.
FAKE_EXPORT int32_t FW_Upload(int32_t port, const char* folder) {
    Log("FW_Upload(" + std::to_string(port) + ",\"" + (folder ? folder : "") + "\")");
    return loader().open ? kRefused : kNoLoader;
}

#ifndef FAKE_FIRMWARE_WITHOUT_DOWNLOAD
FAKE_EXPORT int32_t FW_Download(int32_t port, const char* path) {
    Log("FW_Download(" + std::to_string(port) + ",\"" + (path ? path : "") + "\")");
    Loader& l = loader();
    // The port is only logged in this call; what counts is whether a loader is open. This is
    // tested before a scripted refusal, so a closed loader gives kNoLoader in either case.
    if (!l.open) return kNoLoader;
    if (const int32_t refusal = l.Refusal(DVLC_FW_DOWNLOAD)) return refusal;
    l.Answered(DVLC_FW_DOWNLOAD);
    return 0;
}
#endif

// Scripted refusals are not looked up here; only a closed loader stops the call.
FAKE_EXPORT int32_t FW_Start(int32_t port) {
    Log("FW_Start(" + std::to_string(port) + ")");
    Loader& l = loader();
    if (!l.open) return kNoLoader;
    l.Answered(DVLC_FW_START);
    return 0;
}

FAKE_EXPORT int32_t FW_ReadStructure(const int32_t* port, int32_t* Available, int32_t* PassA, int32_t* ErrorCodeA,
                                     int32_t* PassB, int32_t* ErrorCodeB, int32_t* PassC, int32_t* ErrorCodeC,
                                     int32_t* PassD, int32_t* ErrorCodeD, char* StringA, char* StringB,
                                     char* StringC, char* StringD, char* StringE, char* StringF, char* StringG,
                                     char* StringH, char* StringI, char* StringJ, char* StringPath) {
    Loader& l = loader();
    // The port comes by pointer in this export. If it is too high, the call returns before any
    // output is written, Available included.
    if (*port > kLastPort) return kRefused;
    if (!l.open || l.queue.empty()) {
        *Available = 0;
        return kNoLoader;
    }
    // A copy, since pop_front destroys the queued record.
    const ResultRecord r = l.queue.front();
    l.queue.pop_front();
    *Available = 1;
    fake_devlink::RecordOut(r, PassA, ErrorCodeA, PassB, ErrorCodeB, PassC, ErrorCodeC, PassD, ErrorCodeD,
                            {StringA, StringB, StringC, StringD, StringE, StringF, StringG, StringH, StringI, StringJ},
                            StringPath);
    return 0;
}

FAKE_EXPORT void SetNoticeCallback(NoticeCallback callback, void* context) {
    loader().notice = callback;
    loader().noticeContext = context;
}

FAKE_EXPORT void FakeFirmware_Reset() {
    // Assigning a fresh Loader also closes the port and forgets the window, without posting a
    // close.
    loader() = Loader{};
}
// A second refusal for the same command replaces the first, whereas answers add up.
FAKE_EXPORT void FakeFirmware_Refuse(int32_t command, int32_t result) { loader().refusals[command] = result; }
FAKE_EXPORT void FakeFirmware_Answer(int32_t onCommand, int32_t wParam, const ResultRecord* record) {
    Answer a{wParam, record != nullptr, {}};
    if (record != nullptr) a.record = *record;
    loader().answers[onCommand].push_back(a);
}
FAKE_EXPORT void FakeFirmware_Post(int32_t wParam, const ResultRecord* record) { loader().Post(wParam, record); }
FAKE_EXPORT void FakeFirmware_Notice(int32_t kind, int32_t icon, const char* text) {
    if (loader().notice != nullptr) loader().notice(loader().noticeContext, kind, icon, text);
}
FAKE_EXPORT int32_t FakeFirmware_Calls(char* buffer, int32_t size) {
    const std::string& calls = loader().calls;
    if (size > 0) {
        // One byte is kept for the NUL; the returned length is that of the uncut log.
        const std::size_t n = std::min<std::size_t>(calls.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, calls.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int32_t>(calls.size());
}
