// libdevlink.so with its libx75port.so, as the main program loads them,
// against the tester emulator on a pseudo-terminal found through the port map.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devlink/files/measure_protocol.h"
#include "devlink/tests/e2e/session_fixture.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/pty/pty.h"

namespace devlink::e2e {
namespace {

using namespace std::chrono_literals;
using emulator::TesterEmulator;

constexpr int kPort = kSessionPort;
constexpr int kAbsentPort = 250;
// While the test waits at most 2 ms of real time, the library's clock jumps 100 ms. Ten seconds of
// link timeouts thus pass in about 100 looks, some 0.2 s.
constexpr std::uint64_t kSilenceSkipMs = 100;  // of the library's clock per look
constexpr std::chrono::milliseconds kSilenceLookMs{2};

class ConnectionE2E : public SessionTest {};

TEST_F(ConnectionE2E, VersionThenOpenEndsWithTheIdentity) {
    lib.RequestDLLVersion();
    EXPECT_EQ(Job(DVLC_DLL_VERSION).PassA(), PASS_OK);
    const Result open = Open();
    EXPECT_EQ(open.PassA(), PASS_OK);
    EXPECT_EQ(open.wParam, 0u);
    EXPECT_FALSE(open.Text(1).empty()) << "the identity text";
    EXPECT_TRUE(tester.RemoteMode());
}

TEST_F(ConnectionE2E, AnotherProtocolVersionFailsTheOpen) {
    // The script has to change before the open, which is when the versions are compared: the
    // library supports 4 and the emulator now reports 3.
    tester.UpdateScript([](emulator::TesterScript& s) { s.protocolVersion = 3; });
    const Result open = Open();
    EXPECT_EQ(open.PassA(), PASS_FAILED);
    EXPECT_EQ(open.Text(0), "supported [4] detected [3]");
}

TEST_F(ConnectionE2E, NoTesterOnThePort) {
    lib.RequestOpenCommport(kAbsentPort);
    const Result r = Job(DVLC_OPEN_COMM_PORT, kOpenLimit);
    EXPECT_NE(r.PassA(), PASS_OK);
}

TEST_F(ConnectionE2E, ASecondJobIsRefusedAndBreakTakesOverTheOpen) {
    // Without an answer to remote-on the open can't finish, which keeps the job slot taken for the
    // calls below.
    tester.UpdateScript([](emulator::TesterScript& s) { s.answerRemoteOn = false; });
    lib.RequestOpenCommport(kPort);
    // Any command will do, as the open is the only job that can have sent one. Waiting for it
    // makes sure the open is under way before the second job is tried.
    ASSERT_TRUE(tester.WaitForCommand([](const emulator::Command&) { return true; }, kOpenLimit))
        << "the remote-on command reaches the tester";
    lib.DetectLine();
    const Result refused = Job(DVLC_DETECTED_LINE);
    // wParam is 1 for a job that was refused and 0 for one that was accepted.
    EXPECT_EQ(refused.wParam, 1u);
    lib.Break();
    auto broken = window.Next(5s);
    ASSERT_TRUE(broken);
    // The first result after Break may carry the job number of the break or of the open it ended,
    // so both are accepted.
    EXPECT_TRUE(broken->job == DVLC_BREAK || broken->job == DVLC_OPEN_COMM_PORT) << broken->job;
    // The version request needs no tester, so its wParam shows only whether the slot is free.
    lib.RequestDLLVersion();
    EXPECT_EQ(Job(DVLC_DLL_VERSION).wParam, 0u) << "the job slot is free again";
}

TEST_F(ConnectionE2E, LineStoredTestsAndTrace) {
    // All the steps below need this connection, and each takes its job's result before the next
    // one starts, because a second job would be refused.
    ASSERT_EQ(Open().PassA(), PASS_OK);

    lib.DetectLine();
    EXPECT_EQ(Job(DVLC_DETECTED_LINE).PassA(), PASS_OK);
    lib.SetupLine(1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Job(DVLC_SETUP_LINE).PassA(), PASS_OK);
    // The length picks out a command with real content, so the short ones sent before it don't
    // satisfy the wait.
    auto setup = tester.WaitForCommand([](const emulator::Command& c) { return c.body.size() > 2; }, 2s);
    ASSERT_TRUE(setup);
    lib.SetConfiguration("S", 0, "0301111", "0302222", "0303333");
    EXPECT_EQ(Job(DVLC_SET_CONFIGURATION).PassA(), PASS_OK);

    lib.UploadTRL();
    const Result list = Job(DVLC_UPLOAD_TEST_RESULT_LIST);
    EXPECT_EQ(list.PassA(), PASS_OK);
    // The list's text is also the key: the upload and the clearing below pass it back unchanged to
    // name the stored test.
    const std::string entry = list.Text(0);
    EXPECT_NE(entry.find("Last Save"), std::string::npos) << entry;

    const std::string target = (files.Path() / "upload.VTM").string();
    lib.UploadTR(entry.c_str(), target.c_str());
    const Result upload = Job(DVLC_UPLOADTR_TEST_RESULT);
    EXPECT_EQ(upload.PassA(), PASS_OK);
    CMeasureProtocol reader;
    EXPECT_EQ(reader.Load(target), 1) << "the reader accepts the uploaded file";

    lib.ClearTR(entry.c_str());
    EXPECT_EQ(Job(DVLC_CLEAR_TEST_RESULT).PassA(), PASS_OK);

    const std::string trace = (files.Path() / "trace.QDV").string();
    lib.TraceOn(trace.c_str());
    EXPECT_EQ(Job(DVLC_TRACE_ON).PassA(), PASS_OK);
    const emulator::Bytes signal{0x10, 0x20, 0x30};
    tester.Link().SendTraceSignal(0x60, signal);
    // No result announces a traced signal, so the test gives it time to arrive before the trace is
    // closed.
    std::this_thread::sleep_for(300ms);
    lib.TraceOff();
    EXPECT_EQ(Job(DVLC_TRACE_OFF).PassA(), PASS_OK);

    std::ifstream in(trace, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Covers the fixed reads that follow, the furthest of which takes bytes 58 to 61.
    ASSERT_GE(file.size(), 72u);
    auto le32 = [&](std::size_t at) {
        // Low byte first: 0A 00 00 00 gives 10. The top byte is made unsigned before the shift,
        // since a value of 0x80 or more would run into the sign bit of an int.
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
    };
    EXPECT_EQ(le32(2), 10u) << "format version";
    // The offset of the first record is read from the header, not assumed.
    const std::size_t first = le32(58);
    ASSERT_LT(first + 20, file.size());
    EXPECT_EQ(file[first + 16], 0xF2) << "the first record is the identification";
    // A record has 20 bytes before its data, with the kind at 16 and the data length at 18 and 19.
    // If the first holds 30 bytes of data, the second starts 50 bytes after it.
    const std::size_t second = first + 20 + (file[first + 18] | file[first + 19] << 8);
    // Checked before the reads, so a trace cut short fails here and not by reading past the end of
    // the vector.
    ASSERT_LT(second + 23, file.size());
    EXPECT_EQ(file[second + 16], 0x60) << "then what the tester sent";
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + second + 20, file.begin() + second + 23), signal);
}

TEST_F(ConnectionE2E, AStoredTestUploadsAndReplaysWithEverySection) {
    ASSERT_EQ(Open().PassA(), PASS_OK);
    lib.UploadTRL();
    const std::string entry = Job(DVLC_UPLOAD_TEST_RESULT_LIST).Text(0);
    const std::string target = (files.Path() / "stored.VTM").string();
    lib.UploadTR(entry.c_str(), target.c_str());
    ASSERT_EQ(Job(DVLC_UPLOADTR_TEST_RESULT).PassA(), PASS_OK);

    ASSERT_EQ(lib.ConvertVtm2Lnt(target.c_str()), 1);
    const Result start = Job(DVLC_COMVERV_VTM2LNT);
    EXPECT_EQ(start.Text(0), "58") << "7 lines, 3 layers, 16 services, 29 supplementary and 3 bit error results";
    std::map<std::string, Result> byName;
    // Each answer of 1 comes with one result, which must be taken before the next request. The
    // answer that ends the loop also leaves a result, the end record read below it.
    while (lib.DoConvertVtm2Lnt(CONVERT_NEXT, 0) == 1) {
        const Result r = Job(DVLC_COMVERV_VTM2LNT);
        // Keyed by path, so a later record with the same path replaces the earlier one.
        byName[r.path] = r;
    }
    EXPECT_EQ(Job(DVLC_COMVERV_VTM2LNT).ErrorCodeA(), CONVERSION_COMPLETE);
    // operator[] adds an empty result for a path that never came, so a missing record shows up as
    // a failed comparison.
    EXPECT_EQ(byName["Date"].Text(0), "01-12-26");
    EXPECT_EQ(byName["Connection Point #"].Text(1), "(S-Bus)");
    EXPECT_EQ(byName["Layer1()"].Text(0), "40.12V");
    EXPECT_EQ(byName["Layer2()"].Text(0), "TE  P_MP DSS1");
    EXPECT_EQ(byName["Service( 3 )"].ErrorCodeA(), 17);
    EXPECT_EQ(byName["Supplimentary(12, 1)"].ErrorCodeA(), RESULT_SERVICE_NOT_PROVIDED);
    EXPECT_EQ(byName["BERT( 2, 1, 15:00, <pattern>, <user pattern>, 0301234567 ):3"].Text(2), "1.50 E-6");
}

// The program's notice callback while it lives: what the library's threads
// gave, kept for the test.
class NoticeLog {
public:
    struct Notice {
        std::int32_t kind;
        std::int32_t icon;
        std::string text;
        bool operator==(const Notice&) const = default;
    };
    // The library keeps this object's address as the context, so the destructor has to take the
    // callback back before the memory goes.
    explicit NoticeLog(const DevlinkLibrary& lib) : lib_(lib) { lib_.SetNoticeCallback(&NoticeLog::Record, this); }
    ~NoticeLog() { lib_.SetNoticeCallback(nullptr, nullptr); }
    std::vector<Notice> Take() {
        std::lock_guard lock(mutex_);
        // Taking and emptying happen under one lock, so each call returns just the notices since
        // the last, and none is lost in between.
        return std::exchange(notices_, {});
    }

private:
    // The callback is a plain function pointer, so this has to be static and find its object
    // through the context.
    static void Record(void* context, std::int32_t kind, std::int32_t icon, const char* text) {
        auto* self = static_cast<NoticeLog*>(context);
        std::lock_guard lock(self->mutex_);
        // The text is copied into a string and does not depend on the library's pointer after the
        // call.
        self->notices_.push_back({kind, icon, text});
    }
    const DevlinkLibrary& lib_;
    std::mutex mutex_;
    std::vector<Notice> notices_;
};

TEST_F(ConnectionE2E, AnUnknownBlockInAnUploadBeepsThroughTheNoticeCallbackAndTheUploadStillArrives) {
    tester.UpdateScript([](emulator::TesterScript& s) { s.stored[0].protocol = emulator::ProtocolWithUnknownBlock(1); });
    NoticeLog notices(lib);
    ASSERT_EQ(Open().PassA(), PASS_OK);
    lib.UploadTRL();
    const std::string entry = Job(DVLC_UPLOAD_TEST_RESULT_LIST).Text(0);
    // Both uploads use the same steps, so the only difference between them is which callback is
    // set.
    auto upload = [&](const char* name) {
        const std::string target = (files.Path() / name).string();
        lib.UploadTR(entry.c_str(), target.c_str());
        const Result r = Job(DVLC_UPLOADTR_TEST_RESULT);
        EXPECT_EQ(r.PassA(), PASS_OK);
        CMeasureProtocol reader;
        EXPECT_EQ(reader.Load(target), 1) << "the blocks before the unknown one are saved";
    };

    upload("with_callback.VTM");
    const auto given = notices.Take();
    // Exactly one notice is expected for the single unknown block, and the upload's own result
    // must stay PASS_OK beside it.
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].kind, NOTICE_BEEP);
    EXPECT_EQ(given[0].icon, NOTICE_ICON_WARNING);
    EXPECT_FALSE(given[0].text.empty()) << "what raised it, for a log";

    // The log object is still alive but no longer registered, so a notice from the second upload
    // would show in it if the reset had failed.
    lib.SetNoticeCallback(nullptr, nullptr);
    upload("default.VTM");
    EXPECT_TRUE(notices.Take().empty()) << "the default has the notices again";
}

// CountEvents is a plain function and gets no pointer to the test, so its counts are global. They
// are atomic because events can arrive on another thread while the test polls.
std::atomic<int> g_events{0};
std::atomic<bool> g_remote{false};
// Polls `condition` for at most `limit`.
template <typename F>
bool Eventually(F condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition comes before the deadline, so it is tried at least once and once more after
    // the last sleep; the wait can run over the limit by about one sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void CountEvents(const CommEvent* e, intptr_t) {
    // The flag is set before the count goes up, so whoever sees this event counted also sees
    // remote mode.
    if (e->type == COMM_CONNECTION && e->connection.kind == COMM_REMOTE_ESTABLISHED) g_remote = true;
    ++g_events;
}

TEST_F(ConnectionE2E, HandleFunctionsOpenSetUpTestAndClose) {
    EXPECT_EQ(lib.DVLClose(nullptr), 0);
    // The value points to nothing usable, so the library has to look the handle up and must not
    // follow it.
    EXPECT_EQ(lib.DVLStartTest(reinterpret_cast<DVLHandle>(0x1234)), 0) << "an unknown handle";
    DVLHandle h = lib.DVLOpen(kPort, &window.sink, RESULT_MESSAGE, &CountEvents);
    ASSERT_NE(h, nullptr);
    // A handle alone doesn't mean the tester is ready: remote mode is reached later and is
    // reported by an event.
    ASSERT_TRUE(Eventually([] { return g_remote.load(); }, kOpenLimit)) << "remote mode on the PC's side";
    // Opening raises events too, so the replies are counted from here: the line reply makes before
    // + 1 and the test's reply before + 2.
    const int before = g_events.load();
    LineSetup setup{};
    setup.interfaceCode = LINE_DETECT;
    EXPECT_EQ(lib.DVLSetupLine(h, &setup), 1);
    EXPECT_TRUE(tester.WaitForCommand([](const emulator::Command& c) { return c.body.size() >= 8; }, 3s));
    ASSERT_TRUE(Eventually([&] { return g_events.load() >= before + 1; }, 3s)) << "the line reply";
    TestBlock block{};
    block.type = 2;  // layer 1
    EXPECT_EQ(lib.DVLCreateTest(h, &block), 1);
    EXPECT_EQ(lib.DVLStartTest(h), 1);
    EXPECT_TRUE(Eventually([&] { return g_events.load() >= before + 2; }, 3s)) << "the test's reply";
    EXPECT_EQ(lib.DVLClose(h), 0) << "always 0";
    EXPECT_EQ(lib.DVLStartTest(h), 0) << "a closed handle is unknown";
    // The tester's side is checked as well, with a wait, because the disconnect takes time to
    // cross the link.
    EXPECT_TRUE(tester.Link().WaitUntil([&] { return tester.Link().Counters().peer.discReceived > 0; }, 3s))
        << "closing the connection closed its device";
}

// The tester keeps the link but never answers: the job stays current until Break.
TEST_F(ConnectionE2E, ATesterThatNeverRepliesKeepsTheJobUntilBreak) {
    ASSERT_EQ(Open().PassA(), PASS_OK);
    // A hook that returns true takes the command away from the emulator, so no reply is sent while
    // the link itself stays up.
    tester.SetCommandHook([](const emulator::Command&) { return true; });
    lib.DetectLine();
    EXPECT_FALSE(window.Next(1500ms)) << "nothing comes back";
    // Used as a probe: its refusal shows that the silent job still holds the slot.
    lib.UploadTRL();
    EXPECT_EQ(Job(DVLC_UPLOAD_TEST_RESULT_LIST).wParam, 1u) << "the line detection is still current";
    tester.SetCommandHook({});  // the tester answers the break
    lib.Break();
    ASSERT_TRUE(window.Next(5s)) << "Break ends it";
    // Break can lead to more than one result. The rest are read until 200 ms pass without one, so
    // they don't get in the way of the next job.
    while (window.Next(200ms)) {
    }
    lib.RequestDLLVersion();
    EXPECT_EQ(Job(DVLC_DLL_VERSION).wParam, 0u) << "the job slot is free again";
}

// The tester stops answering at layer 2: the link goes down, remote mode
// ends, the running job ends; nothing hangs and EndTestThread returns.
TEST_F(ConnectionE2E, LinkLossEndsTheRunningJob) {
    ASSERT_EQ(Open().PassA(), PASS_OK);
    tester.Link().SetSilent(true);
    // Without this the tester could bring the link up again and remote mode might not stay lost.
    tester.Link().SetReconnect(false);
    lib.DetectLine();
    // Nothing will answer: the link's waits are skipped until it gives up.
    std::optional<Result> ended;
    // The 30 s are real time and only bound a failing run; the clock skip after each look is what
    // makes the timeouts pass.
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         !ended && std::chrono::steady_clock::now() < until; PairClock().Skip(kSilenceSkipMs)) {
        // The loss of remote mode is reported under the open's job number, not under the line
        // detection that was running.
        ended = window.WaitForJob(DVLC_OPEN_COMM_PORT, kSilenceLookMs);
    }
    ASSERT_TRUE(ended) << "remote mode ends when the link goes";
    EXPECT_EQ(ended->PassA(), PASS_FAILED);
    const auto start = std::chrono::steady_clock::now();
    lib.EndTestThread();
    // With the link dead, ending the session must not sit out the link's timeouts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace devlink::e2e
