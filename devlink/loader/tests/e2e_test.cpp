// The device loaders through the loader port, against the boot-loader
// emulator on a pseudo-terminal. The loaders' timers run on a ManualClock
// that the test moves in small steps whenever no byte is under way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "devlink/loader/tests/boot_scripts.h"
#include "devlink/loader/tests/clock_steps.h"
#include "devlink/loader/tests/loader_harness.h"
#include "testing/bootloader/boot_emulator.h"
#include "testing/pty/pty.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace devlink::loader;
using loader_test::JobSink;
using loader_test::C166Script;
using loader_test::Image;
using loader_test::PowerPcScript;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPort = 9;
constexpr std::uint8_t kReply[2] = {0x7E, 0x81};  // not the loader's default: the setting must reach the wire
constexpr std::uint64_t kStepMs = 5;               // of the ManualClock per quiet real millisecond

class EndToEnd : public ::testing::Test {
protected:
    // The order matters: the script gets its reply bytes before it is moved into the emulator, the
    // port number is mapped before Open uses it, and the sink and the emulator are ready before
    // the port opens. The setting "7E81" spells the bytes of kReply, so both ends agree.
    void Begin(bootemu::BootScript script, const char* setting) {
        ::setenv(setting, "7E81", 1);
        script.reply[0] = kReply[0];
        script.reply[1] = kReply[1];
        emulator = std::make_unique<bootemu::BootLoaderEmulator>(std::move(script));
        map.Map(kPort, emulator->SlavePath());
        port.SetSink(&job);
        emulator->Start();
        ASSERT_EQ(port.Open(kPort, kStartRate, 1), 1);
    }
    // The emulator goes last, after the port and the loader that talk to it. It is null when a
    // test ends before Begin has made it.
    void TearDown() override {
        port.Stop(true, false);
        job.DropLoader();
        if (emulator) emulator->Stop();
    }
    // Moves the loader's clock, while nothing is under way on the line,
    // until `done` holds (at most `realMs` of real time).
    bool RunUntil(const std::function<bool()>& done, int realMs = 20000) {
        auto portIdle = [this] { return port.GetReadBufferSize() == 0 && port.PendingWriteBytes() == 0; };
        auto timerThreads = [this] { return std::size_t{job.Loader() != nullptr ? 1u : 0u}; };
        // Time stands still while a byte is buffered, pending or on its way; otherwise a real
        // delay on the line would look like a time-out to the loader.
        return loader_test::StepQuietClockUntil(
            clock, kStepMs, done, [&] { return emulator->LineQuiet(portIdle); }, timerThreads, realMs);
    }
    // The count is the running total since the test began, not the number of further jobs:
    // detection is 1, the rate switch 2, a download 3.
    bool RunJob(std::size_t outcomes) {
        return RunUntil([&] { return job.Outcomes().size() >= outcomes; });
    }
    // Identification and detection, then the switch to 57600 Bd on both sides.
    void DetectAndSwitch() {
        // No test asks for the first job; it starts by itself after the port is opened.
        ASSERT_TRUE(RunJob(1));
        ASSERT_EQ(job.Outcomes().back(), kEventJobDone);
        EXPECT_TRUE(emulator->Identified());
        ASSERT_EQ(job.Loader()->SwitchBaud(57600), 1);
        ASSERT_TRUE(RunJob(2));
        ASSERT_EQ(job.Outcomes().back(), kEventJobDone);
        EXPECT_EQ(emulator->Baud(), 57600u);
        EXPECT_EQ(emulator->PcBaud(), 57600u);
    }
    // The third job: a download of a raw image that the emulator must reassemble.
    void DownloadAndCompare(const Bytes& image) {
        // Set before the download starts, since the loader reads the image through its sink while
        // the job runs.
        job.SetImage(image);
        TransferRecord down = Record(static_cast<std::uint32_t>(image.size()));
        ASSERT_EQ(job.Loader()->DownloadCode(&down), 1);
        ASSERT_TRUE(RunJob(3));
        ASSERT_EQ(job.Outcomes().back(), kEventJobDone);
        EXPECT_EQ(emulator->Written(0, image.size()), image);
    }
    TransferRecord Record(std::uint32_t length) {
        TransferRecord r = BlankTransferRecord();
        r.length = length;
        return r;
    }

    platform::ManualClock clock;
    testing_pty::PortMapFolder map;
    CKZComPort port;
    JobSink job{port, clock};
    std::unique_ptr<bootemu::BootLoaderEmulator> emulator;
};

TEST_F(EndToEnd, C166DownloadsUploadsAndStarts) {
    Begin(C166Script(), "LINTOR_BOOT_REPLY_C166");
    DetectAndSwitch();

    DownloadAndCompare(Image(5000, 1));  // a partial last block
    // 5000 bytes make blocks of 2048, 2048 and 904.
    EXPECT_EQ(emulator->BlocksWritten(), 3u);

    TransferRecord up = Record(8192);
    ASSERT_EQ(job.Loader()->UploadCode(&up), 1);
    ASSERT_TRUE(RunJob(4));
    ASSERT_EQ(job.Outcomes().back(), kEventJobDone);
    // The expected bytes are not those of the image just downloaded, so an echo of the download
    // would not pass.
    EXPECT_EQ(job.Written(), Image(8192, 5));

    ASSERT_EQ(job.Loader()->StartDevice(), 1);
    ASSERT_TRUE(RunJob(5));
    // The start command gets no answer, so the job can be done before the emulator has read the
    // bytes; this waits for them in real time.
    ASSERT_TRUE(emulator->WaitUntil([&] { return emulator->StartArgument().has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(*emulator->StartArgument(), kStartArgument);

    port.Stop(true, false);
    EXPECT_EQ(emulator->PcBaud(), kStartRate);
}

TEST_F(EndToEnd, PowerPcDownloadsAPartAfterItsStartUpBlock) {
    Begin(PowerPcScript(), "LINTOR_BOOT_REPLY_PPC");
    DetectAndSwitch();
    auto* gen2 = dynamic_cast<CKZDravikGen2Type*>(job.Loader());
    ASSERT_NE(gen2, nullptr);
    ASSERT_EQ(gen2->Parts().size(), 1u);

    const Bytes image = Image(6000, 2);
    job.SetImage(image);
    TransferRecord down = Record(static_cast<std::uint32_t>(image.size()));
    const Bytes part = bootemu::PartEntryBytes(bootemu::Part(6, "DravikIdStr:-v:1.0.2", 0, 0x1B, 0x12));
    std::copy(part.begin(), part.end(), down.part);
    ASSERT_EQ(job.Loader()->DownloadCode(&down), 1);
    ASSERT_TRUE(RunJob(3));
    ASSERT_EQ(job.Outcomes().back(), kEventJobDone);
    EXPECT_EQ(emulator->Written(0, image.size()), image);
    const auto startUps = emulator->StartUpBlocks();
    ASSERT_EQ(startUps.size(), 1u);
    // The block holds one leading byte, the 137 bytes of the part entry from the record, then the
    // length at 138 and 139, low byte first: 6000 is 0x1770, so 0x70 and 0x17.
    EXPECT_EQ(Bytes(startUps[0].begin() + 1, startUps[0].begin() + 1 + 137), part);
    EXPECT_EQ(startUps[0][138] | startUps[0][139] << 8, 6000);
}

TEST_F(EndToEnd, FaultsAreRecoveredByTheRepetitions) {
    Begin(C166Script(), "LINTOR_BOOT_REPLY_C166");
    emulator->CorruptOutgoing(bootemu::Step::Version, 1);  // a bad check byte on the first version record
    DetectAndSwitch();
    emulator->LoseReplies(bootemu::Step::WriteRequest, 1);
    emulator->CorruptIncoming(bootemu::Step::WriteData, 1);
    // Even if one request meets the lost reply and both negative answers, that is three failures,
    // and the third repetition still gets through.
    emulator->NegativeAnswers(bootemu::Step::WriteRequest, 2);
    DownloadAndCompare(Image(8192, 3));
    EXPECT_GE(job.Loader()->Errors().repetitions, 3u);
}

TEST_F(EndToEnd, SplitAnswersAndStrayBytesDoNotDisturbTheJobs) {
    Begin(C166Script(), "LINTOR_BOOT_REPLY_C166");
    emulator->SplitReplies(40);  // the version answer in seven pieces
    ASSERT_TRUE(RunJob(1));
    EXPECT_EQ(job.Outcomes().back(), kEventJobDone);
    emulator->SplitReplies(0);
    // The first two bytes would pass for a positive and a negative answer, the third for the start
    // of a frame. Kept for the next job, they could end or repeat the rate switch.
    emulator->SendStray({0x00, 0x15, 0x33});  // no job runs: dropped
    ASSERT_EQ(job.Loader()->SwitchBaud(57600), 1);
    ASSERT_TRUE(RunJob(2));
    EXPECT_EQ(job.Outcomes().back(), kEventJobDone);
}

TEST_F(EndToEnd, ASilentBootLoaderFailsDetectionAfterFourRequests) {
    bootemu::BootScript script = C166Script();
    Begin(script, "LINTOR_BOOT_REPLY_C166");
    // Silence begins after identification, so that what fails is the version request: one sending
    // and three repetitions make the four frames.
    ASSERT_TRUE(RunUntil([&] { return emulator->Identified(); }));
    emulator->SetSilent(true);
    ASSERT_TRUE(RunJob(1));
    EXPECT_EQ(job.Outcomes().back(), kEventJobFailed);
    EXPECT_EQ(emulator->Frames().size(), 4u);
}

TEST_F(EndToEnd, ALateVersionAnswerIsNotTakenTwice) {
    Begin(C166Script(), "LINTOR_BOOT_REPLY_C166");
    emulator->HoldReplies(true);
    // The second frame is the repetition after the first time-out, so two answers are waiting when
    // the replies are released.
    ASSERT_TRUE(RunUntil([&] { return emulator->Frames().size() >= 2; }));
    emulator->HoldReplies(false);
    emulator->ReleaseReplies();  // both answers, the first one late
    ASSERT_TRUE(RunJob(1));
    EXPECT_EQ(job.Outcomes(), std::vector<std::int32_t>{kEventJobDone});
}

TEST_F(EndToEnd, FourthFailedAttemptEndsTheDownloadWithoutCompletion) {
    Begin(C166Script(), "LINTOR_BOOT_REPLY_C166");
    DetectAndSwitch();
    // Four refusals use up the first sending and its three repetitions. No data follows a refused
    // request, so the emulator has written no block.
    emulator->NegativeAnswers(bootemu::Step::WriteRequest, 4);
    job.SetImage(Image(4096, 4));
    TransferRecord down = Record(4096);
    ASSERT_EQ(job.Loader()->DownloadCode(&down), 1);
    ASSERT_TRUE(RunJob(3));
    EXPECT_EQ(job.Outcomes().back(), kEventJobFailed);
    EXPECT_EQ(job.Loader()->Errors().worstRepetitions, 3u);
    EXPECT_EQ(emulator->BlocksWritten(), 0u);
}

}  // namespace
