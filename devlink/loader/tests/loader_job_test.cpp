// The loader job: part selection, multi-part downloads with their progress,
// uploads into a folder; with device loaders on a ManualClock.
#include "devlink/loader/tests/firmware_file_fixture.h"
#include "devlink/loader/tests/loader_fixture.h"
#include "devlink/loader/upload_name.h"

namespace {

using namespace loader_test;

// Checks the loader job between its owner and a device loader. PowerPc and C166 create a device
// loader, hand it to the job and take it through detection, whose completion reaches the owner and
// counts in later expectations. After that the tests mostly send the device loader's events
// straight into job.State(), so no blocks have to be exchanged, and look at what the job passes
// on, swallows or changes. Progress is scaled over the selected parts, and the firmware file's
// mode shows whether the job has let go of it. The UploadName test needs no job.
class LoaderJob : public FirmwareFileTest {
protected:
    // A PowerPC device loader of this job, detected with these parts on the device.
    CKZDravikGen2Type& PowerPc(const std::vector<bootemu::PartEntry>& parts, std::vector<std::uint8_t> supported) {
        auto loader = std::make_unique<CKZDravikGen2Type>(job.State(), clock);
        // Taken before the move, which leaves the unique_ptr empty.
        CKZDravikGen2Type& l = *loader;
        // Must come before Advance, which reaches the loader through the job.
        job.SetDeviceLoader(std::move(loader));
        bootemu::VersionFields v;
        v.structure = bootemu::kStructurePowerPc;
        v.fileName = "LNTPPC";
        v.supportedParts = std::move(supported);
        l.DetectDevice();
        Advance(kNewLoader.detectFirstTimerMs);
        Answer(l, VersionAnswer(bootemu::VersionRecord(v)));
        Answer(l, VersionAnswer(bootemu::VersionTwoRecord(parts)));
        // Holds for a fresh owner, so a test calls this once and before other jobs complete.
        EXPECT_EQ(owner.Count(kEventJobDone), 1);
        return l;
    }
    // A C166 is detected after one answer; there is no version-two stage. The record names the
    // device LNT166, which the upload test relies on.
    CKZDravik166Type& C166() {
        auto loader = std::make_unique<C166Loader>(job.State(), clock);
        CKZDravik166Type& l = *loader;
        job.SetDeviceLoader(std::move(loader));
        l.DetectDevice();
        Advance(kNewLoader.detectFirstTimerMs);
        Answer(l, VersionAnswer(C166Record()));
        return l;
    }
    void Advance(std::uint64_t ms) {
        clock.Advance(ms);
        job.DeviceLoader()->FireDueTimers();
    }
    static void Answer(CKZDravik& l, Bytes b) { l.OnEvent(kEventReceived, static_cast<std::int32_t>(b.size()), b.data()); }
    // Returns a copy made under the owner's lock, so the caller can compare it without holding the
    // lock.
    std::vector<std::uint8_t> PartsStarted() {
        std::lock_guard g(owner.mutex);
        return started;
    }

    LoaderJob() {
        owner.onEvent = [this](std::int32_t code, std::int32_t length, void* data) {
            // The length is checked too, since the handler reads at a fixed offset in the data.
            if (code == kEventPartStarted && length == CKZJob::kPartStartedSize) {
                const auto* bytes = static_cast<const std::uint8_t*>(data);
                // The data is a 32-bit number followed by a TransferRecord, and the first byte of
                // the record's part entry is the part id.
                started.push_back(bytes[sizeof(std::int32_t) + offsetof(TransferRecord, part)]);
            }
            return 0;
        };
    }

    std::vector<std::uint8_t> started;  // the part id of each kEventPartStarted
};

TEST_F(LoaderJob, SelectsPartsAgainstTheDevice) {
    // Part 3 is on the device but missing from the supported list, and part 5 is supported but not
    // on the device, so the two checks are seen apart.
    PowerPc({bootemu::Part(1, "DravikIdStr:-v:1.0.0-c:DE"), bootemu::Part(2, "DravikIdStr:-v:3.0.0"),
             bootemu::Part(3, "DravikIdStr:-v:1.0.0"), bootemu::Part(4, "DravikIdStr:-v:1.0.0"),
             bootemu::Part(6, "DravikIdStr:-v:2.0.0")},
            {1, 2, 4, 5, 6});
    ASSERT_EQ(job.File().OpenRead(FirmwareFile("selection.BI2").c_str(), &job.State()), 1);
    TransferRecord record = BlankTransferRecord();
    ASSERT_EQ(job.SelectParts(&record), 1);
    EXPECT_EQ(record.result, -1);
    const std::string log = owner.LogText(kLogPort);
    struct Case {
        std::size_t index;
        bool selected;
        const char* line;
    };
    // The version in the "Dravik part" lines is the device's, written out longer: 3.0.0 becomes
    // V3.00.0000. The same version or a newer one on the device leaves the part out, while a part
    // the device lacks is taken.
    const Case cases[] = {
        {0, false, "[ ID:01, 'DravikIdStr:-v:1.0.0-c:DE'] - <On device found exact same version"},
        {1, false, "Dravik part: [ ID:02, V3.00.0000] <Overloadind with older version is not recomended"},
        {2, false, "PART_ID [2] is by device not supported(exclude it)"},
        {3, true, "Dravik part: [ ID:04, V1.00.0000] <update it>"},
        {4, true, "[ ID:05, 'DravikIdStr:-v:1.0.0'] - <on device not found. will be downloaded>"},
        {5, true, "Dravik part: [ ID:06, V2.00.0000] <update it>"},
    };
    // Selected holds positions in the file, not part ids.
    const auto& selected = job.File().Selected();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(std::find(selected.begin(), selected.end(), c.index) != selected.end(), c.selected);
        EXPECT_NE(log.find(c.line), std::string::npos);
    }
    EXPECT_NE(log.find("Check supported parts[supported 5 part(s): 01, 02, 04, 05, 06]:"), std::string::npos);
}

TEST_F(LoaderJob, ABadIdTextEndsTheSelectionAndTheDownload) {
    PowerPc({}, {4, 5});
    TransferRecord record = BlankTransferRecord();
    // The text has -v1.0 where the accepted form is -v:1.0.0. One such part refuses the whole
    // download, and the file opened for it is closed again.
    EXPECT_EQ(job.StartDownload(FirmwareFile("bad_text.BI2").c_str(), CKZJob::kRecordSize, &record), 0);
    EXPECT_NE(owner.LogText(kLogPort).find("contains bad DravikIdStr 'DravikIdStr:-v1.0'. will NOT be downloaded"),
              std::string::npos);
    EXPECT_EQ(job.File().GetMode(), CKZBinFile::kClosed);
}

TEST_F(LoaderJob, NothingToDownloadWhenTheDeviceHasEveryPart) {
    PowerPc({bootemu::Part(6, "DravikIdStr:-v:1.2.3-c:DE"), bootemu::Part(7, "DravikIdStr:-v:2.0.1")}, {6, 7});
    TransferRecord record = BlankTransferRecord();
    EXPECT_EQ(job.StartDownload(FirmwareFile("good.BI2").c_str(), CKZJob::kRecordSize, &record), 0);
    // StartDownload returns 0 here just as for a refused start; the result of 1 is what records
    // that nothing was needed.
    EXPECT_EQ(record.result, 1);
    EXPECT_EQ(job.File().GetMode(), CKZBinFile::kClosed);
}

TEST_F(LoaderJob, PartsGoInDescendingOrderWithProgressOverAllOfThem) {
    CKZDravikGen2Type& device = PowerPc({}, {1, 2, 3});
    TransferRecord record = BlankTransferRecord();
    ASSERT_EQ(job.StartDownload(FirmwareFile("three_parts.BI2").c_str(), CKZJob::kRecordSize, &record), 1);
    // The caller's record carries the length of the first part sent, 3000, not the total of 6000.
    EXPECT_EQ(record.length, 3000u);
    EXPECT_EQ(PartsStarted(), std::vector<std::uint8_t>{3});
    EXPECT_EQ(owner.progress.back(), 0);  // 0 % of the first part: nothing done yet

    // The device loader ends the part: it closes the file, then completes.
    std::int32_t keep = 1;
    // With a keep value of 1 the file goes back to kOpened instead of closing, because the next
    // part is still to be read from it.
    job.State().OnEvent(kEventCloseFile, sizeof keep, &keep);
    EXPECT_EQ(job.File().GetMode(), CKZBinFile::kOpened);
    job.State().OnEvent(kEventJobDone, 0, nullptr);
    EXPECT_EQ(PartsStarted(), (std::vector<std::uint8_t>{3, 2}));
    EXPECT_EQ(owner.Count(kEventJobDone), 1);  // detection only: the part's completion was swallowed
    // The completion of part 3 started part 2 on the same device loader.
    EXPECT_TRUE(device.JobRunning());

    job.State().OnProgress(50, nullptr);  // half of the second part
    // The second part has 2000 bytes, so one percent of it is 20. 4000 of 6000 bytes is 66.6
    // percent, cut to 66.
    EXPECT_EQ(owner.progress.back(), 66);  // (3000 + 20 x 50) x 100 / 6000

    // This one ends part 2 and starts part 1, so the owner does not see it.
    job.State().OnEvent(kEventJobDone, 0, nullptr);
    job.State().OnEvent(kEventJobDone, 0, nullptr);  // the last part: on to the owner
    EXPECT_EQ(PartsStarted(), (std::vector<std::uint8_t>{3, 2, 1}));
    EXPECT_EQ(owner.Count(kEventJobDone), 2);
    // After the last part the file is closed for good.
    EXPECT_EQ(job.File().GetMode(), CKZBinFile::kClosed);
}

TEST_F(LoaderJob, AFailedPartEndsTheDownload) {
    PowerPc({}, {1, 2, 3});
    TransferRecord record = BlankTransferRecord();
    ASSERT_EQ(job.StartDownload(FirmwareFile("three_parts.BI2").c_str(), CKZJob::kRecordSize, &record), 1);
    // Unlike a completion, a failure of the first part is passed to the owner at once, although
    // two parts are still to go.
    job.State().OnEvent(kEventJobFailed, 0, nullptr);
    EXPECT_EQ(owner.Count(kEventJobFailed), 1);
    EXPECT_EQ(job.File().GetMode(), CKZBinFile::kClosed);
    // The scaling must end with the download, or a later job's progress would be computed from
    // these parts' sizes.
    job.State().OnProgress(40, nullptr);
    EXPECT_EQ(owner.progress.back(), 40);  // no longer scaled
}

TEST_F(LoaderJob, C166TakesTheFirstPartFiveAndRawImagesAsTheyAre) {
    C166();
    TransferRecord record = BlankTransferRecord();
    ASSERT_EQ(job.StartDownload(FirmwareFile("c166.BI2").c_str(), CKZJob::kRecordSize, &record), 1);
    EXPECT_EQ(record.length, 5000u);
    // Position 1, the second entry in the file, is the one part taken; its 5000 bytes are the
    // whole download, so progress passes through unscaled.
    EXPECT_EQ(job.File().Selected(), std::vector<std::size_t>{1});
    job.State().OnProgress(50, nullptr);
    EXPECT_EQ(owner.progress.back(), 50);
    // Ends the first download so that the raw image starts from an idle job.
    job.State().OnEvent(kEventJobFailed, 0, nullptr);

    TransferRecord raw = BlankTransferRecord();
    ASSERT_EQ(job.StartDownload(FirmwareFile("image.BIN").c_str(), CKZJob::kRecordSize, &raw), 1);
    EXPECT_EQ(raw.length, 5000u);
    job.State().OnProgress(37, nullptr);
    EXPECT_EQ(owner.progress.back(), 37);
}

TEST_F(LoaderJob, RefusesDownloadsThatCannotStart) {
    TransferRecord record = BlankTransferRecord();
    // Must stay ahead of C166(), which gives the job its device loader.
    EXPECT_EQ(job.StartDownload(FirmwareFile("image.BIN").c_str(), CKZJob::kRecordSize, &record), 0);  // no device
    C166();
    // The caller's record size has to match kRecordSize; 167 does not.
    EXPECT_EQ(job.StartDownload(FirmwareFile("image.BIN").c_str(), 167, &record), 0);
    EXPECT_EQ(job.StartDownload(FirmwareFile("empty.BIN").c_str(), CKZJob::kRecordSize, &record), 0);
    EXPECT_EQ(job.StartDownload(Temp("missing.BIN").c_str(), CKZJob::kRecordSize, &record), 0);
    // None of the refusals may leave the file open.
    EXPECT_EQ(job.File().GetMode(), CKZBinFile::kClosed);
}

TEST(UploadName, KeepsTheNameWithinTheFolder) {
    struct Case {
        const char* field;
        const char* name;
    };
    const Case cases[] = {
        {"LNT166", "LNT166.BIN"},
        {"../../etc/passwd", "....etcpasswd.BIN"},
        {"..", ".BIN"},
        {".", ".BIN"},
        {"A/B\\C:D*E", "ABCDE.BIN"},
        {"0123456789ABCDEFGH", "0123456789ABCDEF.BIN"},  // 16 bytes without an end
        {"", ".BIN"},
    };
    for (const Case& c : cases) {
        std::uint8_t field[kDeviceNameField] = {};
        // Copies at most the field's size: the 18-character name loses its last two and leaves no
        // terminating zero, while shorter names end in the zeros set above.
        std::memcpy(field, c.field, std::min(std::strlen(c.field), sizeof field));
        // Separators and characters such as : and * are dropped. Dots may stay within a name, as
        // without separators they cannot lead out of the folder, but a name of nothing but dots
        // becomes empty.
        EXPECT_EQ(UploadFileName(field, ".BIN"), c.name) << c.field;
    }
    std::uint8_t field[kDeviceNameField] = {'X'};
    EXPECT_EQ(UploadPath("/tmp/up", field, ".BIN"), "/tmp/up/X.BIN");
    // A folder given with its trailing slash must not get a second one.
    EXPECT_EQ(UploadPath("/tmp/up/", field, ".BIN"), "/tmp/up/X.BIN");
}

TEST_F(LoaderJob, AnUploadThatCannotBeKeptFails) {
    C166();
    std::filesystem::create_directory(Temp("up"));
    TransferRecord record = BlankTransferRecord();
    ASSERT_EQ(job.StartUpload(Temp("up").c_str(), CKZJob::kRecordSize, &record), 1);
    Bytes data{1, 2, 3};
    // Gives the upload three bytes, so there is content that would have to be put in place at the
    // end.
    job.State().OnEvent(kEventWriteFile, 3, data.data());
    // A folder takes the file's place before the upload ends: it cannot be put there.
    std::filesystem::create_directories(Temp("up/LNT166.BIN/inside"));
    std::int32_t keep = 1;
    job.State().OnEvent(kEventCloseFile, sizeof keep, &keep);
    // The device loader reports success, but the file could not be put in place, so the owner must
    // get a failure instead of this completion.
    job.State().OnEvent(kEventJobDone, 0, nullptr);
    EXPECT_EQ(owner.Count(kEventJobFailed), 1);
    EXPECT_EQ(owner.Count(kEventJobDone), 1);  // the detection's

    // The failure belongs to that upload only: the next download completes.
    TransferRecord down = BlankTransferRecord();
    ASSERT_EQ(job.StartDownload(FirmwareFile("image.BIN").c_str(), CKZJob::kRecordSize, &down), 1);
    job.State().OnEvent(kEventCloseFile, sizeof keep, &keep);
    job.State().OnEvent(kEventJobDone, 0, nullptr);
    // Detection and this download make 2. If the failed upload were still remembered, this
    // completion would also have turned into a failure.
    EXPECT_EQ(owner.Count(kEventJobDone), 2);
}

}  // namespace
