// The FW_ exports of a built libdevlink.so, new or old build
// (LINTOR_OLDER_BUILD), where an update must not hang, flash what does not
// fit or is not what was chosen, or end silently: images that do not fit,
// files that cannot be read, damaged containers under any name, containers
// with nothing to send, files that change during the download, a pulled
// adapter, progress of a multi-part download, rates that share a baud code.
// A download that cannot start or fails says why in ErrorCodeB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "devlink/loader/tests/fw_exports_fixture.h"
#include "testing/bootloader/older_records.h"

namespace {

using namespace loader_test;
using Clock = std::chrono::steady_clock;

constexpr bool kOlderBuild = LINTOR_OLDER_BUILD != 0;
constexpr auto kLostLineLimit = std::chrono::seconds(1);
constexpr auto kIdleSpan = std::chrono::milliseconds(500);
constexpr double kIdleCpuShare = 0.1;  // of the span: the loader's threads sleep
constexpr std::uint64_t kMaxBlocks = 0xFFFF;
constexpr std::uint32_t kPowerPcBlock = 2048;
constexpr int kRefusedForGood = 1000;  // negative answers, more than any repetitions

bootemu::BootScript ForThisBuild(bootemu::BootScript s) {
    if (kOlderBuild) s.idBytes = 1;
    return s;
}

// The older generation's PowerPC tester with these parts on it.
bootemu::BootScript OlderPowerPc(const std::vector<bootemu::OlderPartEntry>& parts) {
    bootemu::BootScript s;
    s.idByte = bootemu::kIdPowerPc;
    bootemu::VersionFields v;
    v.fileName = "LNTPPC";
    s.versionRecord = bootemu::OlderPowerPcRecord(v, parts);
    return ForThisBuild(s);
}

bootemu::BootScript PowerPc() { return kOlderBuild ? OlderPowerPc({}) : PowerPcScript(); }


std::string File(const char* name) { return std::string(LINTOR_FIRMWARE_FILES) + "/" + name; }

// Writes `bytes` over the file where it is (the same size), then sets its
// access and modification times back to what they were.
void RewriteKeepingTimes(const std::string& path, const bootemu::Bytes& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

double CpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class FwExportsFaults : public FwExportsFixture {
protected:
    void Open(std::int32_t rate = kRate) {
        ASSERT_EQ(FwLibrary::Get().Open(window.Sink(), kPort, rate, 1), 0);
        const std::vector<Record> opened = RecordsUntilDone();
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_EQ(opened[0].pass, PASS_OK);
        window.Clear();
    }
    // A download that cannot start: the record with wParam 0 and its reason; nothing reached the tester.
    void ExpectRefused(const std::string& path, std::int32_t reason) {
        const std::size_t frames = emulator->Frames().size();
        ASSERT_EQ(FwLibrary::Get().Download(kPort, path.c_str()), 0);
        EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{0, kPort}}));
        const Record r = Read(kPort);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.pass, PASS_FAILED);
        EXPECT_EQ(r.reason, reason);
        EXPECT_EQ(emulator->Frames().size(), frames);  // nothing erased, nothing written
        EXPECT_EQ(emulator->BlocksWritten(), 0u);
        EXPECT_TRUE(emulator->StartUpBlocks().empty());
        window.Clear();
    }
    // Pulls the adapter and waits for the failure of `command`: how long it took.
    Clock::duration PullAndAwaitFailure(std::uintptr_t command) {
        const auto pulled = Clock::now();
        emulator->PullAdapter();
        const std::vector<Record> records = RecordsUntilDone();
        const auto took = Clock::now() - pulled;
        EXPECT_FALSE(records.empty());
        if (!records.empty()) {
            EXPECT_EQ(records.back().pass, PASS_FAILED);
            EXPECT_EQ(records.back().reason, FW_FAILED_LINE_LOST);
        }
        EXPECT_TRUE(window.Seen(command));
        return took;
    }
    // Over a span with nothing to do, the process sleeps.
    static void ExpectIdle() {
        const double before = CpuSeconds();
        std::this_thread::sleep_for(kIdleSpan);
        EXPECT_LT(CpuSeconds() - before, std::chrono::duration<double>(kIdleSpan).count() * kIdleCpuShare);
    }
    // After a lost line the loader is free: the next command is taken and cannot start.
    void ExpectNextCommandTaken() {
        window.Clear();
        EXPECT_EQ(FwLibrary::Get().Download(kPort, WriteImage(Image(100, 1)).c_str()), 0);
        EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{0, kPort}}));
        EXPECT_EQ(Read(kPort).reason, FW_REFUSED_LINE_LOST);
    }
};

TEST_F(FwExportsFaults, AnImageThatDoesNotFitTheC166IsRefusedBeforeAnythingIsErased) {
    Begin(ForThisBuild(C166Script()));  // a code range of 8192 bytes
    Open();
    ExpectRefused(WriteImage(Image(kC166CodeEnd + kPowerPcBlock, 3)), FW_REFUSED_IMAGE_TOO_LARGE);
    ExpectRefused(WriteImage({}), FW_REFUSED_EMPTY_IMAGE);
    const bootemu::Bytes fits = Image(kC166CodeEnd, 4);
    ASSERT_EQ(FwLibrary::Get().Download(kPort, WriteImage(fits).c_str()), 0);
    EXPECT_EQ(RecordsUntilDone().back().pass, PASS_OK);
    EXPECT_EQ(emulator->Written(0, fits.size()), fits);
}

TEST_F(FwExportsFaults, ABlockSizeTheLoaderCannotUseIsRefusedBeforeAnythingIsErased) {
    for (const std::uint16_t blockSize : {0, 32768}) {
        SCOPED_TRACE(blockSize);
        bootemu::BootScript s = C166Script();
        bootemu::VersionFields v;
        v.end = kC166CodeEnd;
        v.blockSize = blockSize;
        s.versionRecord = bootemu::VersionRecord(v);
        Begin(ForThisBuild(s));
        Open();
        ExpectRefused(WriteImage(Image(kPowerPcBlock, 2)), FW_REFUSED_BLOCK_SIZE);
        FwLibrary::Get().Close(kPort);
    }
}

TEST_F(FwExportsFaults, AnImagePastThePowerPcBlockCounterIsRefusedBeforeAnythingIsErased) {
    Begin(PowerPc());
    Open();
    const std::filesystem::path path = folder.Path() / "huge.BIN";
    std::fclose(std::fopen(path.c_str(), "wb"));
    std::filesystem::resize_file(path, (kMaxBlocks + 1) * kPowerPcBlock);  // sparse: no disk is spent
    ExpectRefused(path.string(), FW_REFUSED_IMAGE_TOO_LARGE);
}

TEST_F(FwExportsFaults, APulledAdapterEndsTheDetectionAtOnce) {
    Begin(ForThisBuild(C166Script()));
    emulator->SetSilent(true);  // the tester has not announced itself yet
    ASSERT_EQ(FwLibrary::Get().Open(window.Sink(), kPort, kRate, 1), 0);
    EXPECT_LT(PullAndAwaitFailure(DVLC_FW_OPEN_COMM_PORT), kLostLineLimit);
    ExpectIdle();
    ExpectNextCommandTaken();
    Begin(ForThisBuild(C166Script()));  // plugged in again
    Open();
}

TEST_F(FwExportsFaults, APulledAdapterEndsTheDownloadAtOnce) {
    Begin(ForThisBuild(C166Script()));
    Open();
    ASSERT_EQ(FwLibrary::Get().Download(kPort, WriteImage(Image(kC166CodeEnd, 5)).c_str()), 0);
    ASSERT_TRUE(emulator->WaitUntil([&] { return emulator->BlocksWritten() >= 1; }, kCommandLimit));
    EXPECT_LT(PullAndAwaitFailure(DVLC_FW_DOWNLOAD), kLostLineLimit);
    ExpectIdle();
    ExpectNextCommandTaken();
}

TEST_F(FwExportsFaults, ABlockTheTesterKeepsRefusingFailsTheDownloadWithItsCause) {
    Begin(ForThisBuild(C166Script()));
    Open();
    emulator->NegativeAnswers(bootemu::Step::WriteData, kRefusedForGood);
    ASSERT_EQ(FwLibrary::Get().Download(kPort, WriteImage(Image(kC166CodeEnd, 5)).c_str()), 0);
    const std::vector<Record> records = RecordsUntilDone();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().pass, PASS_FAILED);
    EXPECT_EQ(records.back().reason, FW_FAILED_REFUSED);
    EXPECT_TRUE(window.Seen(DVLC_FW_DOWNLOAD));
}

TEST_F(FwExportsFaults, AMultiPartDownloadOfOddSizesEndsAt100) {
    Begin(kOlderBuild ? PowerPc() : ContainerScript());
    Open();
    const std::string file = std::string(LINTOR_FIRMWARE_FILES) + (kOlderBuild ? "/old_odd_sizes.BI2" : "/odd_sizes.BI2");
    ASSERT_EQ(FwLibrary::Get().Download(kPort, file.c_str()), 0);
    const std::vector<Record> records = RecordsUntilDone();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.back().pass, PASS_OK);
    EXPECT_EQ(records.back().code, 100);
    EXPECT_EQ(records[records.size() - 2].code, 100);  // the last progress record
    EXPECT_EQ(emulator->StartUpBlocks().size(), 2u);
}

TEST_F(FwExportsFaults, RatesThatShareACodeRunBothSidesAtTheCodesRate) {
    struct Case {
        std::int32_t asked;
        std::uint32_t both;
    } cases[] = {{56000, 57600}, {460800, 230400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Begin(ForThisBuild(C166Script()));
        Open(c.asked);
        EXPECT_EQ(emulator->Baud(), c.both);
        EXPECT_EQ(emulator->PcBaud(), c.both);
        const bootemu::Bytes image = Image(kPowerPcBlock, 6);  // and the line works at it
        ASSERT_EQ(FwLibrary::Get().Download(kPort, WriteImage(image).c_str()), 0);
        EXPECT_EQ(RecordsUntilDone().back().pass, PASS_OK);
        EXPECT_EQ(emulator->Written(0, image.size()), image);
        FwLibrary::Get().Close(kPort);
    }
}

TEST_F(FwExportsFaults, AFileThatCannotBeReadIsRefusedWithItsCause) {
    Begin(ForThisBuild(C166Script()));
    Open();
    const std::filesystem::path dir = folder.Path();
    std::filesystem::create_symlink(dir / "nowhere.bin", dir / "link.bin");
    ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.bin");
    struct Case {
        const char* name;
        std::int32_t reason;
    } cases[] = {
        {"gone.bin", FW_REFUSED_FILE_MISSING},
        {"link.bin", FW_REFUSED_DANGLING_LINK},
        {"fifo.bin", FW_REFUSED_NOT_REGULAR_FILE},
        {"folder.bin", FW_REFUSED_FOLDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused((dir / c.name).string(), c.reason);
    }
}

TEST_F(FwExportsFaults, AFileThatBeginsAsAContainerIsOneWhateverItsName) {
    // The Firmware program always downloads firmware.bin.
    const std::filesystem::path firmware = folder.Path() / "firmware.bin";
    const auto name = [&](const char* file) {
        std::filesystem::copy_file(File(file), firmware, std::filesystem::copy_options::overwrite_existing);
        return firmware.string();
    };
    Begin(kOlderBuild ? PowerPc() : ContainerScript());
    Open();
    // Its header's CRC is one off: nothing goes to the tester after the identification.
    ExpectRefused(name(kOlderBuild ? "old_crc_off.BI2" : "crc_off.BI2"), FW_REFUSED_BAD_CONTAINER);

    ASSERT_EQ(FwLibrary::Get().Download(kPort, name(kOlderBuild ? "old_two_parts.BI2" : "good.BI2").c_str()), 0);
    EXPECT_EQ(RecordsUntilDone().back().pass, PASS_OK);
    EXPECT_EQ(emulator->StartUpBlocks().size(), 2u);  // part by part, not the file as one image

    const bootemu::Bytes image = Image(5000, 8);  // a raw image, as before
    const std::string raw = WriteImage(image);
    std::filesystem::rename(raw, firmware);
    ASSERT_EQ(FwLibrary::Get().Download(kPort, firmware.c_str()), 0);
    EXPECT_EQ(RecordsUntilDone().back().pass, PASS_OK);
    EXPECT_EQ(emulator->StartUpBlocks().size(), 3u);
    EXPECT_EQ(emulator->Written(0, image.size()), image);
}

// Parts go from the last in the table to the first; here the first lies at
// the file's end, so a cut file still holds the part sent first whole.
TEST_F(FwExportsFaults, AContainerWhosePartSentSecondLiesPastItsEndIsRefusedBeforeAnythingIsErased) {
    const std::string whole = File(kOlderBuild ? "old_data_reversed.BI2" : "data_reversed.BI2");
    const std::filesystem::path cut = folder.Path() / "cut.BI2";
    std::filesystem::copy_file(whole, cut);
    constexpr std::uintmax_t kCutOff = 1000;  // of the 3000 bytes of the part in the table's first entry
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - kCutOff);
    Begin(kOlderBuild ? PowerPc() : ContainerScript());
    Open();
    ExpectRefused(cut.string(), FW_REFUSED_BAD_CONTAINER);

    ASSERT_EQ(FwLibrary::Get().Download(kPort, whole.c_str()), 0);
    EXPECT_EQ(RecordsUntilDone().back().pass, PASS_OK);
    EXPECT_EQ(emulator->StartUpBlocks().size(), 2u);
}

TEST_F(FwExportsFaults, AContainerWithNothingToSendIsRefusedWithItsCause) {
    struct Case {
        const char* what;
        bootemu::BootScript tester;
        const char* file;
        std::int32_t reason;
    };
    // good.BI2 holds parts 6 (1.2.3) and 7 (2.0.1); old_two_parts.BI2 the
    // same, part 6 marked to keep a newer one.
    const bootemu::PartEntry six = bootemu::Part(6, "DravikIdStr:-v:1.2.3-c:DE");
    const bootemu::PartEntry seven = bootemu::Part(7, "DravikIdStr:-v:2.0.1");
    const std::vector<Case> olderCases = {
        {"every part on the tester",
         OlderPowerPc({OlderPartOnDevice(6, 1, 2, 3), OlderPartOnDevice(7, 2, 0, 1)}), "old_two_parts.BI2",
         FW_REFUSED_NOTHING_NEW},
        {"one the same, one newer on the tester",
         OlderPowerPc({OlderPartOnDevice(6, 3, 0, 0), OlderPartOnDevice(7, 2, 0, 1)}), "old_two_parts.BI2",
         FW_REFUSED_NOTHING_NEW},
        {"no part for a C166", ForThisBuild(C166Script()), "old_two_parts.BI2", FW_REFUSED_NO_PART_NEEDED},
    };
    const std::vector<Case> cases = {
        {"every part on the tester", PowerPcScript({six, seven}, {6, 7}), "good.BI2", FW_REFUSED_NOTHING_NEW},
        {"parts the tester does not take", PowerPcScript({}, {5}), "good.BI2", FW_REFUSED_NO_PART_NEEDED},
        {"one on the tester, one it does not take", PowerPcScript({six}, {6}), "good.BI2", FW_REFUSED_NO_PART_NEEDED},
        {"no part for a C166", C166Script(), "good.BI2", FW_REFUSED_NO_PART_NEEDED},
        {"no parts at all", ContainerScript(), "zero_parts.BI2", FW_REFUSED_NO_PART_NEEDED},
        {"a part whose id text cannot be read", PowerPcScript({}, {4, 5}), "bad_text.BI2", FW_REFUSED_BAD_PART_ID},
    };
    for (const Case& c : kOlderBuild ? olderCases : cases) {
        SCOPED_TRACE(c.what);
        Begin(c.tester);
        Open();
        ExpectRefused(File(c.file), c.reason);
        FwLibrary::Get().Close(kPort);
    }
}

TEST_F(FwExportsFaults, AFileThatChangesDuringTheDownloadFailsIt) {
    const bootemu::Bytes replacement = Image(kC166CodeEnd, 9);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"truncated", [](const std::string& path) { std::filesystem::resize_file(path, kPowerPcBlock + 1); }},
        {"replaced under its name",
         [&](const std::string& path) {
             const std::string next = path + ".new";
             FILE* f = std::fopen(next.c_str(), "wb");
             std::fwrite(replacement.data(), 1, replacement.size(), f);
             std::fclose(f);
             std::filesystem::rename(next, path);
         }},
        {"rewritten in place, its modification time set back",
         [&](const std::string& path) { RewriteKeepingTimes(path, replacement); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(ForThisBuild(C166Script()));
        Open();
        const bootemu::Bytes image = Image(kC166CodeEnd, 4);  // four blocks
        const std::string path = WriteImage(image);
        // The first block is read before its request goes out; the tester's
        // answer waits while the file changes.
        emulator->HoldReplies(true);
        const std::size_t frames = emulator->Frames().size();
        ASSERT_EQ(FwLibrary::Get().Download(kPort, path.c_str()), 0);
        ASSERT_TRUE(emulator->WaitUntil([&] { return emulator->Frames().size() > frames; }, kCommandLimit));
        c.change(path);
        emulator->ReleaseReplies();
        const std::vector<Record> records = RecordsUntilDone();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().pass, PASS_FAILED);
        EXPECT_EQ(records.back().reason, FW_FAILED_FILE_CHANGED);
        EXPECT_TRUE(window.Seen(DVLC_FW_DOWNLOAD));
        for (const Record& r : records) EXPECT_NE(r.pass, PASS_OK);
        EXPECT_LT(emulator->BlocksWritten(), image.size() / kPowerPcBlock);
        // What reached the tester is the file as it was checked.
        const bootemu::Bytes written = emulator->Written(0, kPowerPcBlock);
        EXPECT_EQ(written, bootemu::Bytes(image.begin(), image.begin() + kPowerPcBlock));
        FwLibrary::Get().Close(kPort);
    }
}

}  // namespace
