/*
 * Runs CSerialThread against a pseudo-terminal: the test plays the far end on the master side
 * while the port opens the slave side through a mapped COM number. RecordingPort takes the place
 * of the protocol; its overrides store bytes, trace texts and line losses, and its waiting helpers
 * sleep on a condition variable until the wanted item is there or a time limit passes. Log
 * contents are read only after Stop or an explicit close of the log. The PortLog tests drive the
 * log directly, without opening a port.
 */
#include "x75port/serial/serial_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/clock/manual_clock.h"
#include "testing/files/bad_files.h"
#include "testing/pty/pty.h"

namespace x75 {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing_pty::LockHolder;
using testing_pty::PortMapFolder;
using testing_pty::PtyPair;
using testing_pty::TempFolder;

constexpr int kPort = 4;

// A port whose protocol takes every byte it gets and keeps it.
class RecordingPort : public CSerialThread {
public:
    explicit RecordingPort(const Profile& profile = kNewBuild, platform::Clock& clock = platform::Clock::Default())
        : CSerialThread(profile, clock) {}
    // Stop has to run here and not only in the base: once this destructor ends, the mutex, the
    // vectors and the overrides below are gone, and a thread still running would call into them.
    ~RecordingPort() override { Stop(false, true); }

    // Returns everything received since construction, also when the limit passes first. A
    // shortfall thus shows up in the caller's comparison instead of hanging the test.
    std::vector<std::uint8_t> WaitForBytes(std::size_t n, std::chrono::milliseconds limit = 2s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return received_.size() >= n; });
        return received_;
    }
    std::vector<std::string> Texts(std::uint32_t level) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [l, t] : texts_)
            if (l == level) out.push_back(t);
        return out;
    }
    bool WaitForLoss(std::chrono::milliseconds limit = 2s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return linesLost > 0; });
    }
    // Searches from the first recorded text on, so a text that came before the call counts as
    // well.
    bool WaitForText(std::uint32_t level, const std::string& part, std::chrono::milliseconds limit = 2s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const auto& [l, t] : texts_)
                if (l == level && t.find(part) != std::string::npos) return true;
            return false;
        });
    }

    // A plain bool that ProcessData reads while the port runs: set it before Open. With false the
    // bytes stay in the port's read buffer.
    bool consume = true;
    std::atomic<int> processCalls{0};
    std::atomic<int> linesLost{0};
    // A mask of level bits: the value 3 turns off levels 1 and 2 and lets 4 and 128 through.
    std::atomic<std::uint32_t> unwantedLevels{0};

protected:
    void ProcessData() override {
        ++processCalls;
        if (!consume) return;
        // Copies what is buffered now and then removes the same count, because AccessReadBuffer
        // alone removes nothing. Bytes that arrive in between stay for a later call. The port is
        // called before mutex_ is taken, since a Trace made from inside those calls would lock the
        // same non-recursive mutex.
        const std::size_t n = GetReadBufferSize();
        std::vector<std::uint8_t> bytes(n);
        if (!AccessReadBuffer(bytes.data(), n)) return;
        ConsumeReadBuffer(n);
        std::lock_guard lock(mutex_);
        received_.insert(received_.end(), bytes.begin(), bytes.end());
        changed_.notify_all();
    }
    void DoErrorHandling(int) override {}
    void OnLineLost() override {
        ++linesLost;
        // The count has already changed outside the lock. Taking the mutex before notifying makes
        // sure that a waiter which still saw 0 is asleep by now and gets the wake-up.
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    bool WantsTrace(std::uint32_t level) const override { return (level & unwantedLevels.load()) == 0; }
    void Trace(std::uint32_t level, const char* text) override {
        std::lock_guard lock(mutex_);
        texts_.emplace_back(level, text);
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> received_;
    std::vector<std::pair<std::uint32_t, std::string>> texts_;
};

class SerialThreadTest : public testing::Test {
protected:
    SerialThreadTest() {
        map.Map(kPort, pty.SlavePath());
        port.SetPortLogFolder(logs.Path());
    }
    PtyPair pty;
    PortMapFolder map;
    TempFolder logs;
    // Declared last and so destroyed first: the port stops while the pseudo-terminal, the mapping
    // and the log folder still exist.
    RecordingPort port;
};

// A file that cannot be opened gives an empty string, so a missing log fails the text comparison
// of the caller.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(SerialThreadTest, BytesFlowBothWaysAndTheLogShowsThem) {
    ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
    EXPECT_EQ(pty.SlaveBaud(), 19200u);

    std::vector<std::uint8_t> in(20);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(0xA0 + i);
    pty.Write(in);
    EXPECT_EQ(port.WaitForBytes(in.size()), in);

    const std::uint8_t out[] = {0x0F, 0x40, 0x00, 0x00, 0x04, 0x03, 0x7F, 0x3A, 0x10};
    ASSERT_TRUE(port.SetWriteBuffer(out, sizeof out));
    EXPECT_EQ(pty.Read(sizeof out, 2000), std::vector<std::uint8_t>(out, out + sizeof out));
    EXPECT_TRUE(port.WaitForText(2, "EVENT_OUT [Written 9(0)]"));
    EXPECT_TRUE(port.WaitForText(2, "EVENT_IN [Readed "));

    ASSERT_EQ(port.Stop(true, false), 1);
    const std::string log = ReadFile(logs.Path() / "COM_4.LOG");
    const std::string banner =
        "KelmorCom port log file\n\tCSerialThread serial communication\nHistory :\n"
        "Rx - Bytes processed from protocol instance(serial driver can contain more bytes).\n"
        "Tx - Bytes whitch protocol instance sends to serial port driver.\n"
        "------------------------RX-------------------------|------------------------TX-------------------------\n";
    EXPECT_EQ(log.substr(0, banner.size()), banner);
    const std::string rx = "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF \nB0 B1 B2 B3 \n";
    // Sent bytes stand behind 51 blanks and a bar. A full received line takes 16 * 3 = 48
    // characters, so it stays within that left column.
    const std::string tx = std::string(51, ' ') + "|0F 40 00 00 04 03 7F 3A 10 \n";
    EXPECT_THAT(log, HasSubstr(tx));
    // The reader may have taken the 20 bytes in more than one read.
    EXPECT_THAT(log, testing::AnyOf(HasSubstr(rx), HasSubstr("A0 A1")));
}

// The event texts of every read and write are made only for a level someone wants.
TEST_F(SerialThreadTest, UnwantedEventTextsAreNeverMade) {
    port.unwantedLevels = 1 | 2;
    ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
    const std::vector<std::uint8_t> in{1, 2, 3};
    pty.Write(in);
    EXPECT_EQ(port.WaitForBytes(in.size()), in);
    ASSERT_TRUE(port.SetWriteBuffer(in.data(), in.size()));
    EXPECT_EQ(pty.Read(in.size(), 2000), in);
    ASSERT_EQ(port.Stop(true, false), 1);
    // Trace stores whatever it is handed without looking at the mask, so an empty list means that
    // the port asked WantsTrace first.
    EXPECT_TRUE(port.Texts(1).empty());
    EXPECT_TRUE(port.Texts(2).empty());
}

// Sixteen bytes a line, each side in its own column, on every line of a write.
TEST(PortLog, LinesOfSixteenBytesEachSideInItsColumn) {
    TempFolder logs;
    RecordingPort port;
    port.SetPortLogFolder(logs.Path());
    port.OpenPortLog(true, kPort);
    // One byte more than a line holds: E0 to EF fill the first line and F0 starts a second, which
    // must get the blanks and the bar again.
    std::vector<std::uint8_t> sent(17);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(0xE0 + i);
    port.WritePortLog(false, sent.data(), sent.size());
    const std::uint8_t received[] = {0x0F, 0xA5};
    port.WritePortLog(true, received, sizeof received);
    port.OpenPortLog(false, 0);
    const std::string log = ReadFile(logs.Path() / "COM_4.LOG");
    const std::string tx = std::string(51, ' ') + "|";
    EXPECT_THAT(log, testing::EndsWith(tx + "E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF \n" + tx + "F0 \n0F A5 \n"));
}

TEST(PortLog, StopsGrowingAtItsLimitAndStartsAgainSayingSo) {
    TempFolder logs;
    RecordingPort port;
    port.SetPortLogFolder(logs.Path());
    port.OpenPortLog(true, kPort);
    const std::filesystem::path path = logs.Path() / "COM_4.LOG";
    // The loop below sends half the limit in bytes, 4194304. At three characters each that is
    // 12582912, half as much again as the limit of 8388608, so the log has to start over on the
    // way.
    const std::vector<std::uint8_t> block(4096, 0xAB);
    std::uintmax_t largest = 0;
    bool restarted = false;
    // Each byte takes three characters: well past the limit.
    for (std::uint64_t written = 0; written < CSerialThread::kPortLogLimit / 2; written += block.size()) {
        port.WritePortLog(written % 2 == 0, block.data(), block.size());
        const std::uintmax_t size = std::filesystem::file_size(path);
        // The file only gets smaller when the log starts over, so a size below the largest one
        // seen is the sign of it.
        restarted = restarted || size < largest;
        largest = std::max(largest, size);
    }
    const std::uint8_t last[] = {0x12, 0x34};
    // A short entry after the loop shows that the log still takes text once it has started over.
    port.WritePortLog(true, last, sizeof last);
    port.OpenPortLog(false, 0);
    EXPECT_TRUE(restarted);
    EXPECT_LE(largest, CSerialThread::kPortLogLimit);
    EXPECT_GT(largest, CSerialThread::kPortLogLimit - 2 * CSerialThread::kLogFlushSize) << "the limit is used";
    const std::string log = ReadFile(path);
    EXPECT_LE(log.size(), CSerialThread::kPortLogLimit);
    EXPECT_THAT(log, testing::StartsWith("KelmorCom port log file\n"));
    EXPECT_THAT(log, HasSubstr("---\nThe log reached its limit of 8388608 bytes and starts again here.\n"));
    EXPECT_THAT(log, testing::EndsWith("12 34 \n"));
}

// A name taken by something else than a log file of the program's own: the
// open neither waits nor writes into it, and the port still opens.
TEST_F(SerialThreadTest, ALogNameTakenByAnythingButARegularFileIsLeftAlone) {
    using testing_files::BadFile;
    const std::filesystem::path path = logs.Path() / "COM_4.LOG";
    for (BadFile kind : {BadFile::Fifo, BadFile::Folder, BadFile::LinkToDevZero, BadFile::LineFeeds30MB}) {
        SCOPED_TRACE(testing_files::BadFileName(kind));
        // The same port object goes through all the kinds, so each round must clear the name,
        // which may be a folder, and end with Stop before the next Open.
        std::filesystem::remove_all(path);
        testing_files::MakeBadFile(kind, path, 0);
        // Without a reader, a non-blocking open of a FIFO for writing fails by itself. With this
        // reader present it would succeed, so the port has to notice the file type. O_NONBLOCK
        // keeps the test's own open from waiting for a writer.
        const int reader = kind == BadFile::Fifo ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, testing_files::kPromptly);
        const std::uint8_t byte = 0x7E;
        EXPECT_TRUE(port.SetWriteBuffer(&byte, 1));
        ASSERT_EQ(port.Stop(true, false), 1);
        // Looks at the name itself without following a link, so the /dev/zero case is judged as a
        // link and not as the device.
        const auto status = std::filesystem::symlink_status(path);
        switch (kind) {
            case BadFile::Fifo: {
                EXPECT_EQ(status.type(), std::filesystem::file_type::fifo);
                char got = 0;
                // With nothing written, read gives 0 when no writer is there or -1 when one is; a
                // positive count would mean that log text got in.
                EXPECT_LE(::read(reader, &got, 1), 0) << "nothing reached the FIFO";
                ::close(reader);
                break;
            }
            case BadFile::Folder: EXPECT_EQ(status.type(), std::filesystem::file_type::directory); break;
            case BadFile::LinkToDevZero: EXPECT_EQ(std::filesystem::read_symlink(path), "/dev/zero"); break;
            // The file of line feeds is the one regular file among the kinds, so here the port
            // does use the name and replaces the old content.
            default: EXPECT_THAT(ReadFile(path), testing::StartsWith("KelmorCom port log file\n")) << "an old log starts afresh";
        }
    }
}

TEST_F(SerialThreadTest, StopIsQuickOnASilentLineAndLeavesThePortAt9600) {
    ASSERT_EQ(port.Open(kPort, 57600, 1), 1);
    EXPECT_EQ(pty.SlaveBaud(), 57600u);
    // Gives the reader time to settle into its wait, so Stop has to wake it rather than catch it
    // before it sleeps.
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(port.Stop(true, false), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(port.CurrentBaudRate(), 9600u);
    EXPECT_EQ(pty.SlaveBaud(), 9600u);
    const std::uint8_t byte = 1;
    EXPECT_FALSE(port.SetWriteBuffer(&byte, 1));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Stop(true, false), 1);  // a second stop finds nothing to do
}

TEST_F(SerialThreadTest, OldProfileKeepsTheRateOnStop) {
    // A second port on the same line works here because the fixture's own port is never opened in
    // this test.
    RecordingPort old(kOldBuild);
    old.SetPortLogFolder(logs.Path());
    ASSERT_EQ(old.Open(kPort, 57600, 1), 1);
    ASSERT_EQ(old.Stop(true, false), 1);
    EXPECT_EQ(pty.SlaveBaud(), 57600u);
}

TEST_F(SerialThreadTest, TheLastFrameLeavesBeforeTheRateDrops) {
    ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
    const std::uint8_t disc[] = {0x0F, 0x40, 0x05, 0x00, 0x04, 0x03, 0x53, 0x61, 0x10};
    std::vector<std::uint8_t> got;
    std::thread farEnd([&] { got = pty.Read(sizeof disc, 2000); });  // the tester keeps reading
    ASSERT_TRUE(port.SetWriteBuffer(disc, sizeof disc));
    ASSERT_EQ(port.Stop(true, false), 1);
    // The far-end thread writes `got`, so it may be read only after the join.
    farEnd.join();
    EXPECT_EQ(got, std::vector<std::uint8_t>(disc, disc + sizeof disc));
    EXPECT_EQ(pty.SlaveBaud(), 9600u);
}

// Output the line has not taken yet waits in the port's pending buffer, which
// setting the line's rate purges: Stop lets it leave at the old rate first.
// The far end is deaf until Stop has begun, so nothing but Stop can send it.
TEST_F(SerialThreadTest, PendingOutputLeavesBeforeStopPurgesThePort) {
    constexpr std::size_t kMoreThanThePtyHolds = 64 * 1024;
    constexpr auto kFarEndLate = 100ms;  // well inside Stop's drain limit
    ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
    std::vector<std::uint8_t> out(kMoreThanThePtyHolds);
    // Since 7 is odd, the values repeat only after 256 bytes, for example 252 at index 36 and 3 at
    // index 37. A piece that is missing or out of place shows in the comparison.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(port.SetWriteBuffer(out.data(), out.size()));
    std::vector<std::uint8_t> got;
    std::thread farEnd([&] {
        std::this_thread::sleep_for(kFarEndLate);
        got = pty.Read(out.size(), 2000);
    });
    // Called while the far end still sleeps: Stop must hold the change to 9600 until the reader
    // has started and taken the rest.
    ASSERT_EQ(port.Stop(true, false), 1);
    farEnd.join();
    EXPECT_EQ(got.size(), out.size());
    EXPECT_TRUE(got == out) << "the output arrives whole and in order";
    EXPECT_EQ(pty.SlaveBaud(), 9600u);
}

TEST_F(SerialThreadTest, OpenRefusesMissingBusyAndSecondPorts) {
    EXPECT_EQ(port.Open(250, 19200, 1), 0);
    EXPECT_FALSE(port.IsOpen());
    {
        LockHolder other(pty.SlavePath());
        EXPECT_EQ(port.Open(kPort, 19200, 1), 0);
        EXPECT_FALSE(port.IsOpen());
    }
    // The same object opens after two refusals, so a failed Open must leave nothing behind that
    // blocks the next one.
    ASSERT_EQ(port.Open(kPort, 19200, 0), 1);  // divisor 0 is taken as 1
    EXPECT_EQ(pty.SlaveBaud(), 19200u);
    PtyPair second;
    map.Map(kPort + 1, second.SlavePath());
    // The second line is mapped and nobody holds it, so the refusal can come only from the port
    // that is already open.
    EXPECT_EQ(port.Open(kPort + 1, 19200, 1), 0);
}

TEST_F(SerialThreadTest, DivisorSetsTheLineRate) {
    ASSERT_EQ(port.Open(kPort, 115200, 2), 1);
    EXPECT_EQ(pty.SlaveBaud(), 57600u);
    // The port reports the rate it was given, not the quotient: 115200 with divisor 2 runs the
    // line at 57600.
    EXPECT_EQ(port.CurrentBaudRate(), 115200u);
}

TEST_F(SerialThreadTest, ConsumingMoreThanBufferedEmptiesTheBuffer) {
    port.consume = false;
    ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
    pty.Write({1, 2, 3, 4});
    // ProcessData returns early in this mode and wakes nobody, so the test polls, for at most 200
    // * 5 ms = 1 s.
    for (int i = 0; i < 200 && port.GetReadBufferSize() < 4; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(port.GetReadBufferSize(), 4u);
    std::uint8_t two[2];
    ASSERT_TRUE(port.AccessReadBuffer(two, 2));
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(port.ConsumeReadBuffer(1), 3u);
    std::uint8_t five[5];
    // Three bytes are left after one was consumed. Reading five is refused outright rather than
    // cut to three, while consuming five is allowed and leaves 0.
    EXPECT_FALSE(port.AccessReadBuffer(five, 5));
    EXPECT_EQ(port.ConsumeReadBuffer(5), 0u);
    EXPECT_EQ(port.GetReadBufferSize(), 0u);
}

// User and system time of the whole process, all threads together, in milliseconds: 1 s and 250000
// us give 1250.
double ThreadsCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

// How the far end goes away: quietly, while the PC writes to it, or while
// the PC's output waits on a line that takes nothing.
enum class Hangup { Idle, WhileWriting, WithOutputWaiting };

class ClosedLine : public SerialThreadTest, public testing::WithParamInterface<Hangup> {};

TEST_P(ClosedLine, IsALostLineReportedOnceWithTheSystemsTextAndDoesNotSpin) {
    PtyPair lone;  // the pair's own slave is let go before the hang-up: nothing else holds the line
    map.Map(kPort + 2, lone.SlavePath());
    ASSERT_EQ(port.Open(kPort + 2, 19200, 1), 1);
    const std::vector<std::uint8_t> block(4096, 0x55);
    if (GetParam() == Hangup::WithOutputWaiting) {
        // With the direction toward the master full, the block below cannot leave, so the hang-up
        // finds output pending.
        lone.FillTowardMaster();
        ASSERT_TRUE(port.SetWriteBuffer(block.data(), block.size()));
        ASSERT_GT(port.PendingWriteBytes(), 0u);
    }
    lone.ReleaseSlave();
    lone.CloseMaster();
    // The result is left unchecked: either this write or the port's thread may be the first to see
    // the loss.
    if (GetParam() == Hangup::WhileWriting) port.SetWriteBuffer(block.data(), block.size());
    ASSERT_TRUE(port.WaitForLoss());
    EXPECT_TRUE(port.LineLost());
    EXPECT_EQ(port.PendingWriteBytes(), 0u) << "nothing waits for a line that is gone";

    // A thread that kept retrying the dead line would add close to 300 ms of processor time here.
    // The pause also gives a second loss report time to appear before the counts are checked.
    const double before = ThreadsCpuMs();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(ThreadsCpuMs() - before, 50.0);
    EXPECT_EQ(port.linesLost, 1);
    int reports = 0;
    for (const auto& t : port.Texts(4)) {
        // Level 4 may carry other errors too; only texts with the system's message for the hang-up
        // count as a report.
        if (t.find("GetLastError() return [Input/output error]") == std::string::npos) continue;
        ++reports;
        EXPECT_THAT(t, testing::AnyOf(HasSubstr("ThreadFkt(){ReadFile()}"), HasSubstr("SetWriteBuffer(){WriteFile()}"),
                                      HasSubstr("ThreadFkt(){EVENT_OUT:GetOverlappedResult()}")));
    }
    EXPECT_EQ(reports, 1) << "one report, whichever side saw it first";
    // Taken after the single report, so the refused write and Stop can both be held to adding no
    // further text.
    const std::size_t texts = port.Texts(4).size();
    EXPECT_FALSE(port.SetWriteBuffer(block.data(), 1));
    EXPECT_EQ(port.Texts(4).size(), texts) << "a lost line refuses writes without a word";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Stop(true, false), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms) << "nothing is flushed or reconfigured on it";
    EXPECT_EQ(port.Texts(4).size(), texts);

    // The adapter comes back under another name: the port opens afresh.
    PtyPair back;
    // The same COM number now leads to a new pair. Stop must have cleared the lost state, or this
    // Open or the bytes after it would fail.
    map.Map(kPort + 2, back.SlavePath());
    ASSERT_EQ(port.Open(kPort + 2, 19200, 1), 1);
    EXPECT_FALSE(port.LineLost());
    back.Write({7, 8});
    // The first pair's master sent nothing, so the record kept since construction holds just these
    // two bytes.
    EXPECT_EQ(port.WaitForBytes(2), (std::vector<std::uint8_t>{7, 8}));
}

std::string HangupName(const testing::TestParamInfo<Hangup>& info) {
    // Indexed by the enum's value, so the order must follow Hangup. The names become part of the
    // test names, where gtest accepts only unique ones made of letters, digits and underscores.
    constexpr const char* kNames[] = {"Idle", "WhileWriting", "WithOutputWaiting"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosedLine,
                         testing::Values(Hangup::Idle, Hangup::WhileWriting, Hangup::WithOutputWaiting), HangupName);

// A far end that merely says nothing is no loss.
TEST_F(SerialThreadTest, ASilentLineIsNoLoss) {
    ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
    // Waits out the full 200 ms, since a loss wrongly reported would end the wait early.
    EXPECT_FALSE(port.WaitForLoss(200ms));
    const std::uint8_t byte = 1;
    EXPECT_TRUE(port.SetWriteBuffer(&byte, 1));
    EXPECT_EQ(pty.Read(1, 1000), std::vector<std::uint8_t>{1});
    EXPECT_EQ(port.linesLost, 0);
}

TEST_F(SerialThreadTest, ErrorsAreTracedInTheSuitesForm) {
    // No port has been opened yet, so the text names COM 0.
    EXPECT_EQ(port.DoConfigCom(9600), 0);
    ASSERT_EQ(port.Texts(4).size(), 1u);
    EXPECT_EQ(port.Texts(4)[0], "CSerialThread::DoConfigCom(){INVALID_HANDLE_VALUE == m_hCom[COM 0]}\n");

    ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
    // The line cannot run at rate 0: the state write fails with the system's text.
    EXPECT_EQ(port.DoConfigCom(0), 0);
    const std::string last = port.Texts(4).back();
    EXPECT_THAT(last, testing::MatchesRegex(
                          "\\[0x[0-9A-F]{8,16}\\]CSerialThread::DoConfigCom\\(\\)\\{SetCommState\\(\\)\\}\n"
                          "\\.GetLastError\\(\\) return \\[Invalid argument\\]\n"));
    EXPECT_THAT(port.Texts(4), testing::Contains("CleanComPort[ERROR]:[0x0]"));
}

TEST(CommErrors, FormatsAsEachBuildDoes) {
    RecordingPort fresh(kNewBuild);
    RecordingPort old(kOldBuild);
    // CE_BREAK is 0x10 and CE_FRAME 0x8, together 0x18. The new build gives the number alone; the
    // old one adds CE_RXOVER, 0x1, to reach 0x19 and lists each name on a line of its own.
    EXPECT_EQ(fresh.FormatCommError(CE_BREAK | CE_FRAME), "[0x18]");
    EXPECT_EQ(old.FormatCommError(CE_BREAK | CE_FRAME | CE_RXOVER), "[0x19]\tCE_BREAK\n\tCE_FRAME\n\tCE_RXOVER\n\n");
    EXPECT_EQ(old.FormatCommError(0), "[0x0]\n");
    EXPECT_EQ(CSerialThread::CommErrorsOf(platform::SerialPort::kBreak | platform::SerialPort::kParity),
              CE_BREAK | CE_RXPARITY);

    char name[8] = "#######";
    EXPECT_STREQ(CSerialThread::FormatComName(name, sizeof name, 12), "COM12");
    // "COM1" and its terminator would fit in five bytes, yet the call is refused: the smallest
    // accepted size is larger than this name needs.
    EXPECT_EQ(CSerialThread::FormatComName(name, 5, 1), nullptr);
    char six[7] = "######";
    EXPECT_EQ(CSerialThread::FormatComName(six, 6, 100), nullptr);  // "COM100" needs 7 bytes
    // A refused call leaves the caller's buffer as it was.
    EXPECT_STREQ(six, "######");
}

TEST(IoStatistic, ReportsAfterFiveSecondsOfTheClock) {
    PtyPair pty;
    PortMapFolder map;
    TempFolder logs;
    map.Map(kPort, pty.SlavePath());
    // Declared before the port, which gets a reference to it, so the clock outlives the port.
    platform::ManualClock clock;
    RecordingPort port(kNewBuild, clock);
    port.SetPortLogFolder(logs.Path());
    ASSERT_EQ(port.Open(kPort, 19200, 1), 1);
    pty.Write(std::vector<std::uint8_t>(100, 0x55));
    // The first 100 bytes must be in before the clock moves, so that they count in the same
    // interval as the next ten.
    port.WaitForBytes(100);
    EXPECT_TRUE(port.Texts(128).empty());
    clock.Advance(5000);
    pty.Write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(port.WaitForText(128, "I/O statistic"));
    // 100 + 10 bytes over 5 s make 22 bytes a second. The test sent nothing through the port, so
    // Tx is 0.
    EXPECT_EQ(port.Texts(128)[0], "I/O statistic last 5s Rx:000022  Tx:000000(Bytes/s)");
}

}  // namespace
}  // namespace x75
