// The firmware loader against the boot-loader emulator: detection and the
// identification record, downloads, uploads, start, refusals and faults.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "devlink/loader/tests/firmware_file_fixture.h"
#include "devlink/loader/tests/fw_loader_fixture.h"

namespace {

using namespace loader_test;

// Expected values of ErrorCodeA: 287 for an identified tester, 306 for a port that cannot be
// opened, 357 for a command refused during detection, 372 for a missing or empty file, 415 for a
// start, and 454 for commands that end without a usable answer.
constexpr std::int32_t kSite287 = LoaderSite(287), kSite357 = LoaderSite(357), kSite372 = LoaderSite(372),
                       kSite415 = LoaderSite(415), kSite454 = LoaderSite(454), kSite306 = LoaderSite(306);

// Reads the whole file unformatted. A file that cannot be opened gives empty bytes, so a
// comparison with non-empty content fails instead of crashing.
bootemu::Bytes Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bootemu::Bytes(std::istreambuf_iterator<char>(in), {});
}

using FwLoader = FwLoaderTest;

// Each field set in the version record can be traced to one text of the identification record: the
// file name gains ".BIN", and the device code 0x1234 appears as hexadecimal digits without a
// prefix.
TEST_F(FwLoader, ReportsTheTesterOnceTheLineRunsAtTheAskedRate) {
    bootemu::BootScript script = C166Script();
    bootemu::VersionFields v;
    v.serial = 4711;
    v.deviceCode = 0x1234;
    v.type = "LINTOR";
    v.country = "DE";
    v.option = "ISDN";
    v.fileName = "LNT166";
    v.softwareMajor = 2;
    v.softwareMinor = 5;
    v.loaderMajor = 1;
    v.loaderMinor = 3;
    v.end = 8192;
    script.versionRecord = bootemu::VersionRecord(v);
    Begin(script);
    ASSERT_TRUE(RunUntilMessage(DVLC_FW_OPEN_COMM_PORT));
    // Both ends must have left the start rate: PcBaud is checked for the PC's side of the line and
    // Baud for the emulator's own.
    EXPECT_EQ(emulator->PcBaud(), kRate);
    EXPECT_EQ(emulator->Baud(), kRate);
    EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{DVLC_FW_OPEN_COMM_PORT, kPort}}));
    const std::vector<ResultRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    const ResultRecord& r = records[0];
    EXPECT_EQ(r.PassA, PASS_OK);
    EXPECT_EQ(r.ErrorCodeA, kSite287);
    EXPECT_STREQ(r.Strings[0], "LINTOR");
    EXPECT_STREQ(r.Strings[1], "4711");
    EXPECT_STREQ(r.Strings[2], "LNT166.BIN");
    EXPECT_STREQ(r.StringPath,
                 "Firmware:2.5, Flash Loader:1.3, Country:'DE','ISDN', Serial:4711, Hardware:./PCB[00], Code:1234");
}

// Without a version record the opening still succeeds; texts come out empty and numbers as 0, so a
// reader of the record must not take PASS_OK as proof of a known serial number.
TEST_F(FwLoader, ATesterWithoutVersionRecordGivesEmptyTexts) {
    bootemu::BootScript script = C166Script();
    script.idByte = bootemu::kIdC166Plain;
    Begin(script);
    const ResultRecord r = Opened();
    EXPECT_EQ(r.PassA, PASS_OK);
    EXPECT_STREQ(r.Strings[0], "");
    EXPECT_STREQ(r.Strings[1], "0");
    EXPECT_STREQ(r.Strings[2], "");
    EXPECT_STREQ(r.StringPath, "Firmware:0.0, Flash Loader:0.0, Country:, Serial:0, Hardware:, Code:0");
}

TEST_F(FwLoader, APowerPcWithoutVersionTwoFailsTheOpening) {
    bootemu::BootScript script = PowerPcScript();
    script.versionTwoRecord.clear();  // answered negatively
    // Each step is now 50 ms instead of 5, so 48 s of waiting take 960 steps rather than 9600 and
    // stay well inside the real-time limit of RunUntil.
    stepMs = 10 * kStepMs;             // four requests with waits of 12 s
    Begin(script);
    const ResultRecord r = Opened();
    EXPECT_EQ(r.PassA, PASS_FAILED);
    EXPECT_EQ(r.ErrorCodeA, kSite454);
    EXPECT_EQ(loader->CurrentCommand(), DVLC_NONE);
}

TEST_F(FwLoader, DownloadsARawImageWithProgressAndCompletion) {
    Begin(C166Script());
    Opened();
    const bootemu::Bytes image = Image(8000, 3);
    ASSERT_EQ(loader->Download(WriteImage("image.BIN", image).c_str()), 0);
    ASSERT_TRUE(RunUntilMessage(DVLC_FW_DOWNLOAD));
    EXPECT_EQ(emulator->Written(0, image.size()), image);
    const std::vector<ResultRecord> records = Records();
    // At least the first progress, the progress of 100 and the completion; the check also keeps
    // the index size() - 2 below from wrapping.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front().PassA, PASS_FIRMWARE_PROGRESS);
    EXPECT_EQ(records.front().ErrorCodeA, 0);
    EXPECT_EQ(records[records.size() - 2].ErrorCodeA, 100);
    EXPECT_EQ(records.back().PassA, PASS_OK);
    EXPECT_EQ(records.back().ErrorCodeA, 100);  // the last progress value stays in the record
    // Opened() cleared the window, so these are the messages of the download alone, and progress
    // is posted under the same code as completion.
    for (auto code : window.Codes()) EXPECT_EQ(code, static_cast<std::uintptr_t>(DVLC_FW_DOWNLOAD));
    EXPECT_EQ(loader->State(), devlink::loader::LoaderState::Idle);
}

TEST_F(FwLoader, DownloadsTheSelectedPartsOfAContainerInDescendingOrder) {
    Begin(ContainerScript());
    Opened();
    ASSERT_EQ(loader->Download(FirmwareFile("good.BI2").c_str()), 0);
    ASSERT_TRUE(RunUntilMessage(DVLC_FW_DOWNLOAD));
    const auto startUps = emulator->StartUpBlocks();
    ASSERT_EQ(startUps.size(), 2u);
    EXPECT_EQ(startUps[0][1], 7);  // the later part of the table first
    EXPECT_EQ(startUps[1][1], 6);
    // The length is stored low byte first: 5000 is 0x1388, so byte 138 holds 0x88 and byte 139
    // holds 0x13. The shift binds tighter than the or.
    EXPECT_EQ(startUps[0][138] | startUps[0][139] << 8, 5000);
    EXPECT_EQ(emulator->Written(0, 3000), PartData(6, 3000));  // the last part written lies at the start
    const std::vector<ResultRecord> records = Records();
    ASSERT_GE(records.size(), 3u);
    // Starts below 0 so that a first progress of 0 passes the comparison.
    std::int32_t last = -1;
    // Stops before the last record, which is the completion; its value is checked separately after
    // the loop.
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        EXPECT_EQ(records[i].PassA, PASS_FIRMWARE_PROGRESS);
        EXPECT_GE(records[i].ErrorCodeA, last);  // over both parts, never backwards
        last = records[i].ErrorCodeA;
    }
    EXPECT_EQ(last, 100);
    EXPECT_EQ(records.back().PassA, PASS_OK);
    EXPECT_EQ(records.back().ErrorCodeA, 100);
}

TEST_F(FwLoader, UploadsIntoTheFolderStartsAndCloses) {
    bootemu::BootScript script = C166Script();
    bootemu::VersionFields v;
    v.fileName = "../up/LNT";  // the tester's name may not lead out of the folder
    v.end = 8192;
    script.versionRecord = bootemu::VersionRecord(v);
    Begin(script);
    Opened();
    const std::string uploads = Temp("uploads");
    std::filesystem::create_directory(uploads);
    ASSERT_EQ(loader->Upload(uploads.c_str()), 0);
    ASSERT_TRUE(RunUntilMessage(DVLC_FW_UPLOAD));
    // The slashes are dropped and the dots stay: "../up/LNT" becomes "..upLNT" and then gains
    // ".BIN". The 8192 bytes are the end given in the version record.
    EXPECT_EQ(Content(uploads + "/..upLNT.BIN"), Image(8192, 5));
    // A single entry shows that the upload left no second file beside the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(uploads), {}), 1);
    // Records() empties the queue, so the start below is judged by its own record only.
    EXPECT_EQ(Records().back().PassA, PASS_OK);

    window.Clear();
    ASSERT_EQ(loader->Start(), 0);
    ASSERT_TRUE(RunUntilMessage(DVLC_FW_START));
    const std::vector<ResultRecord> started = Records();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].PassA, PASS_OK);
    EXPECT_EQ(started[0].ErrorCodeA, kSite415);
    // The emulator takes the start request on its own side of the line, possibly after the loader
    // has posted its message, hence a wait in real time.
    ASSERT_TRUE(emulator->WaitUntil([&] { return emulator->StartArgument().has_value(); }, std::chrono::seconds(5)));

    window.Clear();
    // Destroying the loader posts the close message before the destructor returns, so the window
    // can be checked at once. The PC's side is then back at 9600 baud.
    loader.reset();
    EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{DVLC_FW_CLOSE_COMM_PORT, kPort}}));
    EXPECT_EQ(emulator->PcBaud(), 9600u);
}

TEST_F(FwLoader, AFailedUploadKeepsTheEarlierFile) {
    Begin(C166Script());
    Opened();
    const std::string earlier = WriteImage("LNT166.BIN", {'o', 'l', 'd'});
    // A hundred lost answers outlast the loader's repetitions, so the upload has to end in a
    // failure.
    emulator->LoseReplies(bootemu::Step::ReadBlock, 100);
    ASSERT_EQ(loader->Upload(folder.Path().c_str()), 0);
    ASSERT_TRUE(RunUntilMessage(DVLC_FW_UPLOAD));
    const std::vector<ResultRecord> records = Records();
    EXPECT_EQ(records.back().PassA, PASS_FAILED);
    EXPECT_EQ(records.back().ErrorCodeA, kSite454);
    // The old content and the single directory entry together show that a failed upload neither
    // truncates the earlier file nor leaves a partial one behind.
    EXPECT_EQ(Content(earlier), bootemu::Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(FwLoader, ACommandDuringDetectionIsRefusedWithARecordOfItsOwn) {
    Begin(C166Script());
    // The clock has not moved since Begin, so detection is still running. The refusal shows as the
    // return value 1, where an accepted command gives 0.
    ASSERT_EQ(loader->Download(FirmwareFile("image.BIN").c_str()), 1);
    // The refusal is posted under the code of the command that is running, not under that of the
    // refused download.
    EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{DVLC_FW_OPEN_COMM_PORT, kPort}}));
    ResultRecord refusal;
    ASSERT_TRUE(loader->Pop(&refusal));
    EXPECT_EQ(refusal.PassA, PASS_FAILED);
    EXPECT_EQ(refusal.ErrorCodeA, kSite357);
    window.Clear();
    const ResultRecord r = Opened();
    EXPECT_EQ(r.PassA, PASS_OK);
    EXPECT_EQ(r.ErrorCodeA, kSite287);  // the identification record is untouched
}

TEST_F(FwLoader, AFileThatCannotBeOpenedLeavesTheLoaderIdle) {
    Begin(C166Script());
    Opened();
    // The call returns 0 although the file is missing; the failure is told only by the record and
    // by a message whose code is 0.
    ASSERT_EQ(loader->Download(Temp("missing.BIN").c_str()), 0);
    EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{0, kPort}}));
    std::vector<ResultRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].PassA, PASS_FAILED);
    EXPECT_EQ(records[0].ErrorCodeA, kSite372);
    EXPECT_EQ(loader->State(), devlink::loader::LoaderState::Idle);
    EXPECT_EQ(loader->Download(FirmwareFile("empty.BIN").c_str()), 0);  // refused as empty, not as busy
    records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ErrorCodeA, kSite372);
    EXPECT_FALSE(window.Seen(DVLC_FW_DOWNLOAD));
}

TEST_F(FwLoader, APortThatCannotBeOpenedIsReported) {
    // Begin is not used because no emulator is wanted: the port leads to a path that does not
    // exist. The constructor itself reports the failure, so the clock need not move.
    map.Map(kPort, Temp("no-such-device"));
    loader = std::make_unique<CFWLoader>(window.Sink(), kPort, kRate, clock);
    EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{DVLC_FW_OPEN_COMM_PORT, kPort}}));
    const std::vector<ResultRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].PassA, PASS_FAILED);
    EXPECT_EQ(records[0].ErrorCodeA, kSite306);
    EXPECT_EQ(loader->State(), devlink::loader::LoaderState::Idle);
}

TEST_F(FwLoader, AnOlderModelGetsNoRecordAndTheLoaderClosesCleanly) {
    bootemu::BootScript script = C166Script();
    script.idByte = bootemu::kIdOlderModels[0];
    Begin(script);
    // More than 40 identification bytes mean that the tester has answered well before the silence
    // of the loader is judged.
    ASSERT_TRUE(emulator->WaitUntil([&] { return emulator->Counters().idBytesSent > 40; }, std::chrono::seconds(5)));
    // The condition never holds, so this only lets the clock run for about 200 ms of real time;
    // the result is of no interest.
    RunUntil([] { return false; }, 200);
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_EQ(loader->State(), devlink::loader::LoaderState::Detecting);
    loader.reset();
    EXPECT_EQ(window.Codes(), std::vector<std::uintptr_t>{DVLC_FW_CLOSE_COMM_PORT});
}

// Faults on the line: recovered within the repetitions, or a failed download,
// never a completion of a download that did not happen.
TEST_F(FwLoader, FaultsAreRecoveredOrReportedAsFailure) {
    struct Case {
        const char* name;
        std::function<void(bootemu::BootLoaderEmulator&)> fault;
        // Tells whether the repetitions must hide the fault, and also when it is set: before the
        // download if so, otherwise after the first block.
        bool recovered;
    };
    const Case cases[] = {
        {"lost reply", [](auto& e) { e.LoseReplies(bootemu::Step::WriteRequest, 1); }, true},
        {"corrupted block", [](auto& e) { e.CorruptIncoming(bootemu::Step::WriteData, 2); }, true},
        {"silent loader", [](auto& e) { e.SetSilent(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t kImageSize = 64 * 1024;  // long enough to fall silent in the middle
        Begin(C166Script(kImageSize));
        Opened();
        const bootemu::Bytes image = Image(kImageSize, 9);
        const std::string path = WriteImage("image.BIN", image);
        if (!c.recovered) {  // falls silent once the download is under way
            ASSERT_EQ(loader->Download(path.c_str()), 0);
            // Waiting for a written block puts the silence inside the transfer rather than before
            // its first request.
            ASSERT_TRUE(RunUntil([&] { return emulator->BlocksWritten() >= 1; }));
            c.fault(*emulator);
        } else {
            c.fault(*emulator);
            ASSERT_EQ(loader->Download(path.c_str()), 0);
        }
        ASSERT_TRUE(RunUntilMessage(DVLC_FW_DOWNLOAD));
        const std::vector<ResultRecord> records = Records();
        const ResultRecord& last = records.back();
        for (std::size_t i = 0; i + 1 < records.size(); ++i) EXPECT_EQ(records[i].PassA, PASS_FIRMWARE_PROGRESS);
        if (c.recovered) {
            const bootemu::EmulatorCounters struck = emulator->Counters();
            // The first letter picks the case: "lost reply" counts one lost answer, "corrupted
            // block" two bad blocks. The silent case does not come here.
            EXPECT_EQ(struck.repliesLost + struck.badBlocks, c.name[0] == 'l' ? 1u : 2u);
            EXPECT_EQ(last.PassA, PASS_OK);
            EXPECT_EQ(emulator->Written(0, image.size()), image);
        } else {
            EXPECT_EQ(last.PassA, PASS_FAILED);
            EXPECT_EQ(last.ErrorCodeA, kSite454);
        }
        // The old loader must be gone before Begin replaces the emulator it talks to. Its close
        // message is then cleared so that the next round starts with an empty window.
        TearDown();
        window.Clear();
    }
}

}  // namespace
