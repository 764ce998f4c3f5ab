// The older generation's firmware files (header format 1, made by
// make_firmware_files.py) and its loader job: which files are containers,
// which are raw images, and which parts a PowerPC device gets.
#include "devlink/loader/dravik_gen2_old.h"
#include "devlink/loader/tests/firmware_file_fixture.h"
#include "devlink/loader/tests/loader_fixture.h"
#include "testing/bootloader/older_records.h"

namespace {

using namespace loader_test;

// The refusal test looks for this log fragment to tell a refused file from one opened as a raw
// image.
constexpr char kNotContainer[] = "is not correct '*.BI2' file";
constexpr std::uint8_t kKeepNewer = 0x01;

// Adds a second job that runs on the older profile and shares the fixture's owner and clock. Tests
// that only open a file pass the inherited job's state as the place for log lines, while whole
// downloads go through oldJob.
class OlderFile : public FirmwareFileTest {
protected:
    devlink::loader::CKZJob oldJob{&owner, clock, kOldLoader};
};

TEST_F(OlderFile, AGoodContainerGivesItsPartsWithTheVersionFromTheirFields) {
    for (const char* name : {"old_good.BI2", "old_good_named.BIN"}) {  // whatever the name
        SCOPED_TRACE(name);
        // The log grows across rows, so it is emptied here; otherwise the second file could pass
        // on the first one's lines, and the search for warnings would cover both.
        owner.logs.clear();
        CKZBi2File file(bi2::kFormat1);
        ASSERT_EQ(file.OpenRead(FirmwareFile(name).c_str(), &job.State()), 1);
        EXPECT_FALSE(file.IsRawImage());
        ASSERT_EQ(file.Parts().size(), 2u);
        std::uint32_t length = 0;
        // Selecting by identifier comes before the read, because Read delivers the selected part's
        // data. The length comes back through the last argument and must match the block compared
        // below.
        ASSERT_EQ(file.SelectPart(Part(7), &job.State(), &length), 1);
        EXPECT_EQ(length, 5000u);
        Bytes block(5000);
        EXPECT_EQ(Read(file, block), 0);
        EXPECT_EQ(block, PartData(7, 5000));
        // Version 2.0.1, check value, and the option flags with the carried byte as "d".
        EXPECT_NE(owner.LogText(kLogFile).find("| 07 | 02.00.0001 |00003500(0x00000DAC)|00005000(0x00001388)| "
                                               "1A/11, 12345678, 0008 |"),
                  std::string::npos)
            << owner.LogText(kLogFile);
        EXPECT_EQ(owner.LogText(kLogFile).find("Warning"), std::string::npos);
    }
}

TEST_F(OlderFile, FaultsBehindTheVendorTextAreRefusedOthersAreRawImages) {
    struct Case {
        const char* name;
        int opened;
        std::int64_t size;  // as a raw image
    } cases[] = {
        {"old_bad_size.BI2", 0, 0},   {"old_bad_format.BI2", 0, 0}, {"old_crc_off.BI2", 0, 0},
        {"old_crc_high.BI2", 0, 0},   {"old_short.BI2", 0, 0},
        {"good.BI2", 0, 0},           // a container of format 2
        {"old_raw_499.BIN", 1, 499},  {"old_raw.BI2", 1, 5000},
        {"bad_vendor.BI2", 1, 2488 + 8000},  // no vendor text: a raw image
    };
    // Three outcomes are told apart: a return of 0 with the refusal text, a return of 1 as a raw
    // image without it, and for raw images the exact size, for example 2488 + 8000 = 10488 bytes
    // for bad_vendor.BI2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.logs.clear();
        CKZBi2File file(bi2::kFormat1);
        EXPECT_EQ(file.OpenRead(FirmwareFile(c.name).c_str(), &job.State()), c.opened);
        // Both sides are truth values, so this demands the message for a refused file and equally
        // its absence for an accepted one.
        EXPECT_EQ(owner.LogText(kLogFile).find(kNotContainer) != std::string::npos, c.opened == 0);
        if (c.opened == 0) {
            // A refused file must not stay open. The raw-image checks below make no sense for it,
            // hence the early continue.
            EXPECT_EQ(file.GetMode(), CKZBinFile::kClosed);
            continue;
        }
        EXPECT_TRUE(file.IsRawImage());
        EXPECT_EQ(file.Size(), c.size);
    }
}

TEST_F(OlderFile, SeventeenPartsReadNoEntryPastTheSixteenth) {
    CKZBi2File file(bi2::kFormat1);
    ASSERT_EQ(file.OpenRead(FirmwareFile("old_seventeen_parts.BI2").c_str(), &job.State()), 1);
    // Opening still succeeds with seventeen parts, but the list ends at sixteen. Part 25 is the
    // last one kept and can be selected; asking for part 9 finds nothing.
    ASSERT_EQ(file.Parts().size(), 16u);
    EXPECT_EQ(file.Parts().back().descriptor.Id(), 25);
    std::uint32_t length = 0;
    EXPECT_EQ(file.SelectPart(Part(25), &job.State(), &length), 1);
    EXPECT_EQ(file.SelectPart(Part(9), &job.State(), &length), 0);  // what lies behind the table
}

// A PowerPC device loader of the older generation with these parts on the device.
CKZDravikGen2OldType& OlderPowerPc(CKZJob& job, platform::ManualClock& clock,
                                   const std::vector<bootemu::OlderPartEntry>& parts) {
    // The reference is taken before the pointer is moved into the job, and it stays usable only as
    // long as the job keeps this loader. A later SetDeviceLoader on the same job ends that.
    auto loader = std::make_unique<CKZDravikGen2OldType>(job.State(), clock);
    CKZDravikGen2OldType& l = *loader;
    job.SetDeviceLoader(std::move(loader));
    l.DetectDevice();
    // Moving the manual clock and firing the timers are separate steps. The version answer may
    // only be given after both, once the request that it answers is due.
    clock.Advance(kOldLoader.detectFirstTimerMs);
    l.FireDueTimers();
    Bytes answer = VersionAnswer(bootemu::OlderPowerPcRecord(bootemu::VersionFields{}, parts));
    l.OnEvent(kEventReceived, static_cast<std::int32_t>(answer.size()), answer.data());
    return l;
}

// Only identifier and major version are set, so the other fields keep the defaults of
// OlderPartEntry and the rows differ in the major number alone.
bootemu::OlderPartEntry OnDevice(std::uint8_t id, std::uint8_t major) {
    bootemu::OlderPartEntry e;
    e.id = id;
    e.major = major;
    return e;
}

// Selected() holds zero-based positions in the file, not part identifiers. In the first row part 1
// has the same version and is skipped, part 2 is newer on the device and flagged to be kept, part
// 3 is newer but unflagged and so replaced, and part 4 is absent. That leaves positions 2 and 3.
TEST_F(OlderFile, VersionKeysSelectThePowerPcParts) {
    // The file: 1 (1.0.0), 2 (1.0.0, keep newer), 3 (1.0.0), 4 (1.0.0).
    struct Case {
        const char* what;
        std::vector<bootemu::OlderPartEntry> device;
        std::vector<std::size_t> selected;
    } cases[] = {
        {"same key, newer kept, newer replaced, absent", {OnDevice(1, 1), OnDevice(2, 2), OnDevice(3, 2)}, {2, 3}},
        {"older on the device", {OnDevice(1, 0), OnDevice(2, 0), OnDevice(3, 0), OnDevice(4, 0)}, {0, 1, 2, 3}},
        {"an empty device list", {}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.logs.clear();
        // Each row puts a newly detected loader into the same job, so the part list of the row
        // before cannot influence the selection.
        OlderPowerPc(oldJob, clock, c.device);
        ASSERT_EQ(oldJob.File().OpenRead(FirmwareFile("old_selection.BI2").c_str(), &oldJob.State()), 1);
        TransferRecord record = BlankTransferRecord();
        EXPECT_EQ(oldJob.SelectParts(&record), 1);
        EXPECT_EQ(oldJob.File().Selected(), c.selected);
        EXPECT_TRUE(owner.LogText(kLogPort).empty());  // the older selection logs nothing
        // The job's file object is reused by the next row, which opens the same firmware file
        // again.
        oldJob.File().Close(0);
    }
    static_assert(kKeepNewer == 0x01);
}

// Every row must give 0 and also leave the job's file closed, whether the file is missing, is
// refused on opening or fails at a later step.
TEST_F(OlderFile, DownloadsThatCannotStartAreRefused) {
    OlderPowerPc(oldJob, clock, {});
    for (const char* name : {"old_past_end.BI2", "old_empty_part.BI2", "empty.BIN", "good.BI2", "missing.BIN"}) {
        SCOPED_TRACE(name);
        TransferRecord record = BlankTransferRecord();
        EXPECT_EQ(oldJob.StartDownload(FirmwareFile(name).c_str(), CKZJob::kRecordSize, &record), 0);
        EXPECT_EQ(oldJob.File().GetMode(), CKZBinFile::kClosed);
    }
}

TEST_F(OlderFile, PartsStartWithoutAnEventAndTheC166TakesPartFive) {
    OlderPowerPc(oldJob, clock, {});
    TransferRecord record = BlankTransferRecord();
    ASSERT_EQ(oldJob.StartDownload(FirmwareFile("old_good.BI2").c_str(), CKZJob::kRecordSize, &record), 1);
    EXPECT_EQ(record.part[0], 7);  // the last selected part first
    EXPECT_EQ(record.length, 5000u);
    EXPECT_EQ(owner.Count(kEventPartStarted), 0);
    // The failure event is handed in by the test to end the first download before the device
    // loader is exchanged and a second download begins.
    oldJob.State().OnEvent(kEventJobFailed, 0, nullptr);

    auto c166 = std::make_unique<CKZDravik166Type>(oldJob.State(), true, clock, kOldLoader);
    oldJob.SetDeviceLoader(std::move(c166));
    TransferRecord first = BlankTransferRecord();
    ASSERT_EQ(oldJob.StartDownload(FirmwareFile("old_c166.BI2").c_str(), CKZJob::kRecordSize, &first), 1);
    EXPECT_EQ(first.length, 5000u);
    // The selection is the position 1, the second entry of the file's list.
    EXPECT_EQ(oldJob.File().Selected(), std::vector<std::size_t>{1});
}

}  // namespace
