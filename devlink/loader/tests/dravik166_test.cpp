// The C166 loader: detection, queries, transfers, rate switch, and the
// mended edges of its transfer parameters.
#include <gtest/gtest.h>

#include <cstring>

#include "devlink/loader/tests/loader_fixture.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace loader_test;

using C166 = LoaderFixture<C166Loader>;

// A part that depends on the rate, 2816000 / 9600 = 293 in whole numbers, plus a fixed 2000 ms.
constexpr std::int32_t kVersionWait = 2816000 / 9600 + 2000;  // 2293 ms at 9600 Bd

TEST_F(C166, VersionAnswerInPiecesIsParsedOnceAndAcknowledged) {
    loader.DetectDevice();
    Advance(2099);
    EXPECT_TRUE(FramesOf(0x20).empty());
    Advance(1);
    ASSERT_EQ(FramesOf(0x20).size(), 1u);
    const Bytes answer = VersionAnswer(C166Record());
    // The answer arrives as 1 byte, 199 bytes and the rest. The job must keep running until the
    // last piece, then acknowledge once and finish once.
    Answer(Bytes(answer.begin(), answer.begin() + 1));
    Answer(Bytes(answer.begin() + 1, answer.begin() + 200));
    EXPECT_TRUE(loader.JobRunning());
    Answer(Bytes(answer.begin() + 200, answer.end()));
    EXPECT_EQ(sink.LastSent(), Bytes{0x00});
    EXPECT_EQ(sink.Count(kEventJobDone), 1);
    EXPECT_EQ(loader.FileNameText(), "LNT166.BIN");
    char text[64];
    // The size passed counts characters without the ending zero, so one byte of the buffer is held
    // back for it.
    ASSERT_EQ(loader.GetCountryText(sizeof text - 1, text), 1);
    EXPECT_STREQ(text, "'DE','ISDN'");
    std::uint32_t serial = 0, code = 0;
    ASSERT_EQ(loader.GetSerialAndCode(&serial, &code), 1);
    EXPECT_EQ(serial, 4711u);
    EXPECT_EQ(code, 0x1234u);
}

TEST_F(C166, VersionWaitIs2293MsAndAStrangeStructureFailsAfterFourAttempts) {
    loader.DetectDevice();
    Advance(2100);
    // One millisecond short of the wait: still only the first request.
    Advance(kVersionWait - 1);
    EXPECT_EQ(FramesOf(0x20).size(), 1u);
    Advance(1);  // time-out, then 100 ms before the request goes again
    EXPECT_NE(sink.LogText(kLogDetect).find("\tVersion request was't aknowledged\n"), std::string::npos);
    Advance(100);
    EXPECT_EQ(FramesOf(0x20).size(), 2u);
    // The first attempt ended in the time-out. These three answers, with a structure number the
    // loader does not take, use up attempts two to four, which makes 4 requests and 3 repeats.
    for (int i = 0; i < 3; ++i) {
        Answer(VersionAnswer(C166Record(2048, 0x0300)));
        Advance(100);
    }
    EXPECT_FALSE(loader.JobRunning());
    EXPECT_EQ(sink.Count(kEventJobFailed), 1);
    EXPECT_EQ(FramesOf(0x20).size(), 4u);
    EXPECT_NE(sink.LogText(kLogJob).find("Repeats worst case ........ : 3\n"), std::string::npos);
}

TEST_F(C166, FullTextFieldsAreNeverReadPastTheirEnd) {
    bootemu::VersionFields v;
    // Each text fills its 16-byte field completely, so the reader must stop at the field's end and
    // cannot rely on a zero.
    v.type = "ABCDEFGHIJKLMNOP";      // 16 characters, no zero
    v.country = "QRSTUVWXYZ012345";
    v.fileName = "FILENAME90123456";
    Detect(bootemu::VersionRecord(v));
    char text[64];
    ASSERT_EQ(loader.GetTypeText(sizeof text - 1, text), 1);
    EXPECT_STREQ(text, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(loader.FileNameText(), "FILENAME90123456.BIN");
    // A limit of 4 cuts the text to 4 characters, followed by the zero.
    ASSERT_EQ(loader.GetTypeText(4, text), 1);
    EXPECT_STREQ(text, "ABCD");
}

TEST(C166Skip, PlainIdentificationDetectsWithoutAVersionRequest) {
    platform::ManualClock clock;
    RecordingSink sink;
    // With true as the second argument the loader finishes detection after the same 2100 ms but
    // sends no request, so it has no version record to answer from.
    CKZDravik166Type loader(sink, true, clock);
    loader.DetectDevice();
    clock.Advance(2100);
    loader.FireDueTimers();
    EXPECT_TRUE(sink.Sent().empty());
    EXPECT_EQ(sink.Count(kEventJobDone), 1);
    char text[8];
    EXPECT_EQ(loader.GetTypeText(7, text), 0);  // no record: empty texts
}

// A download of `image` from `start`, answered by the test; returns the waits set for each block's acknowledgement.
class C166Download : public C166 {
protected:
    // Detection comes first because the block size and code range are taken from the version
    // record. Clearing the sink then drops what detection sent and reported, so a test's counts
    // begin with the download. The 100 ms let the first block request go out.
    void StartAt(std::uint32_t start, std::uint32_t length) {
        Detect(C166Record());
        sink.Clear();
        record = BlankTransferRecord();
        record.start = start;
        record.length = length;
        ASSERT_EQ(loader.DownloadCode(&record), 1);
        Advance(100);
    }
    int LastBlockLogs() const {
        const std::string log = sink.LogText(kLogDownload);
        int n = 0;
        // Moving one character past each match lets the search find the next one.
        for (std::size_t at = 0; (at = log.find("Last block be sent", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    TransferRecord record{};
};

TEST_F(C166Download, FirstBlockWaits60sAndTheLastOne5s) {
    sink.image.assign(4096, 0x5A);
    StartAt(0, 4096);
    // Each block takes two steps: a 0x11 request with block number and block count, then, once
    // that is acknowledged, the data. 4096 bytes make 2 blocks of 2048, numbered 0 and 1.
    auto requests = FramesOf(0x11);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Arg1(requests[0]), 0);
    EXPECT_EQ(Arg2(requests[0]), 2);
    Answer({0x00});
    Bytes block = sink.LastSent();
    // 2048 data bytes and the check byte.
    ASSERT_EQ(block.size(), 2049u);
    EXPECT_EQ(block.back(), bootemu::CheckByte(Bytes(2048, 0x5A)));
    Advance(59999);
    EXPECT_EQ(sink.Sent().size(), 2u);  // still waiting for the first block's acknowledgement
    Advance(1);
    EXPECT_EQ(FramesOf(0x11).size(), 2u);  // time-out: the block is requested again
    // After the time-out the repeated request needs its own acknowledgement before the data goes
    // again.
    Answer({0x00});
    EXPECT_EQ(sink.LastSent(), block);  // and sent unchanged
    Answer({0x00});
    requests = FramesOf(0x11);
    // Block 0, block 0 repeated, block 1.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Arg1(requests[1]), 0);
    EXPECT_EQ(Arg1(requests[2]), 1);
    Answer({0x00});
    // One millisecond inside the last block's 5 s.
    Advance(4999);
    EXPECT_TRUE(loader.JobRunning());
    Answer({0x00});
    Advance(100);
    EXPECT_EQ(sink.Count(kEventJobDone), 1);
    EXPECT_EQ(sink.closes, std::vector<std::int32_t>{1});
    EXPECT_EQ(sink.progress.back(), 100);
}

TEST_F(C166Download, ANegativeAnswerFourTimesFailsWithoutCompletion) {
    sink.image.assign(4096, 1);
    StartAt(0, 4096);
    // The first request and its 3 repeats are all turned down, and the fourth refusal ends the
    // job.
    for (int i = 0; i < 4; ++i) {
        Answer({0x15});
        Advance(100);
    }
    EXPECT_EQ(sink.Count(kEventJobFailed), 1);
    EXPECT_EQ(sink.Count(kEventJobDone), 0);
    // The image is closed with 0 after a failure and with 1 after a complete transfer.
    EXPECT_EQ(sink.closes, std::vector<std::int32_t>{0});
    EXPECT_NE(sink.LogText(kLogJob).find("Repeats worst case ........ : 3\n"), std::string::npos);
}

TEST_F(C166Download, LastBlockCountsFromTheStartAddress) {
    sink.image.assign(4096, 2);
    // 0x800 / 2048 = 1, so the blocks are 1 and 2. Judged by the length alone, block 1 would pass
    // for the last one and get the short wait.
    StartAt(0x800, 4096);  // blocks 1 and 2
    EXPECT_EQ(Arg1(FramesOf(0x11)[0]), 1);
    Answer({0x00});
    EXPECT_EQ(LastBlockLogs(), 0);  // the first block, not the last
    // Just inside the 60 s of a first block; with the 5 s of a last block the request would have
    // been repeated by now.
    Advance(59999);
    Answer({0x00});
    ASSERT_EQ(FramesOf(0x11).size(), 2u);
    EXPECT_EQ(Arg1(FramesOf(0x11)[1]), 2);
    Answer({0x00});
    EXPECT_EQ(LastBlockLogs(), 1);
    EXPECT_NE(sink.LogText(kLogDownload).find("Timeout for confirmation :5000 s."), std::string::npos);
}

TEST_F(C166Download, APartialLastBlockIsCountedAndSent) {
    sink.image.assign(5000, 3);
    StartAt(0, 5000);
    // 5000 = 2048 + 2048 + 904, so the count is 3 and the last block is number 2.
    EXPECT_EQ(Arg2(FramesOf(0x11)[0]), 3);  // rounded up
    // Two acknowledgements for each block, one for the request and one for the data.
    for (int block = 0; block < 3; ++block) {
        Answer({0x00});
        Answer({0x00});
    }
    const auto requests = FramesOf(0x11);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Arg1(requests[2]), 2);
    Advance(100);
    EXPECT_EQ(sink.Count(kEventJobDone), 1);
}

TEST_F(C166, TransferParametersThatCannotWorkAreRefused) {
    // Where the end is not given, the length sets the range. 65536 bytes would be just 2 blocks of
    // 32768, so that case is about the block size itself. In the wrapping case 0xFFFFF800 + 0x1000
    // passes 32 bits and comes out as 0x800.
    struct Case {
        const char* what;
        std::uint16_t blockSize;
        std::uint32_t start, end, length;
        bool upload;
    } cases[] = {
        {"block size 0", 0, 0, kNotGiven, 4096, false},
        {"block size 32768", 32768, 0, kNotGiven, 65536, false},
        {"block size 0, upload", 0, 0, kNotGiven, 4096, true},
        {"empty range", 2048, 0x100, 0x100, 0, false},
        {"wrapping range", 2048, 0xFFFFF800, kNotGiven, 0x1000, false},
    };
    for (const Case& c : cases) {
        // Detected anew for each case, because the block size comes with the version record.
        Detect(C166Record(c.blockSize));
        TransferRecord r = BlankTransferRecord();
        r.start = c.start;
        r.end = c.end;
        r.length = c.length;
        EXPECT_EQ(c.upload ? loader.UploadCode(&r) : loader.DownloadCode(&r), 0) << c.what;
        EXPECT_FALSE(loader.JobRunning()) << c.what;
    }
}

TEST_F(C166, RatesWithoutACodeOfTheirOwnSwitchBothSidesToTheCodesRate) {
    // The asked rate only picks a code; the port and Baud() then follow the rate of that code. So
    // 14400 and 0 end at 9600, 56000 at 57600 and 460800 at 230400.
    struct Case {
        std::uint32_t asked, code, rate;
    } cases[] = {{57600, 0xFF, 57600}, {14400, 0xFA, 9600},     {0, 0xFA, 9600},
                 {115200, 0xFB, 115200}, {56000, 0xFF, 57600}, {460800, 0xFC, 230400}};
    for (const Case& c : cases) {
        // One loader runs through all the cases, so the records are emptied each time; otherwise
        // the counts of 1 below would add up.
        sink.Clear();
        sink.bauds.clear();
        loader.SwitchBaud(c.asked);
        Advance(100);
        ASSERT_EQ(FramesOf(0x05).size(), 1u) << c.asked;
        EXPECT_EQ(Arg1(FramesOf(0x05)[0]), c.code) << c.asked;
        Answer({0x00});
        ASSERT_EQ(sink.bauds.size(), 1u);
        EXPECT_EQ(sink.bauds[0], c.rate) << c.asked;
        // The job is finished 50 ms after the port has changed its rate.
        Advance(50);
        EXPECT_EQ(loader.Baud(), c.rate) << c.asked;
        EXPECT_EQ(sink.Codes().back(), kEventJobDone);
    }
}

TEST_F(C166, ARateThePortDoesNotTakeFailsTheSwitch) {
    // The device acknowledges the new rate but the port refuses it, so the job must fail and the
    // loader must still report 9600.
    sink.onEvent = [](std::int32_t code, std::int32_t, void*) { return code == kEventSetBaud ? kFailure : 0; };
    loader.SwitchBaud(57600);
    Advance(100);
    Answer({0x00});
    EXPECT_FALSE(loader.JobRunning());
    EXPECT_EQ(sink.Count(kEventJobFailed), 1);
    EXPECT_EQ(sink.Count(kEventJobDone), 0);
    EXPECT_EQ(loader.Baud(), 9600u);
}

// An image is refused before anything goes out when the code range of the
// version record (0 to 0x10000 here) or the 16-bit block numbers cannot hold it.
TEST_F(C166, AnImageThatDoesNotFitIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::uint16_t blockSize;
        std::uint32_t length;
        bool fits;
    } cases[] = {
        {"the whole range", 2048, 0x10000, true},
        {"one block more than the range", 2048, 0x10000 + 2048, false},
        {"one byte more than the range", 2048, 0x10000 + 1, false},
        {"as many blocks as the counter counts", 1, 0xFFFF, true},
        {"one block past the counter", 1, 0x10000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bootemu::VersionFields v;
        v.blockSize = c.blockSize;
        // With 1-byte blocks the range is widened to 0x100000, so that only the 16-bit block
        // number can refuse: 0xFFFF blocks fit, 0x10000 do not.
        v.end = c.blockSize == 1 ? 0x100000 : 0x10000;
        Detect(bootemu::VersionRecord(v));
        sink.Clear();
        // ImageRefusal must agree with what DownloadCode does with the same length.
        const std::optional<DownloadRefusal> why = loader.ImageRefusal(c.length);
        EXPECT_EQ(why, c.fits ? std::nullopt : std::optional(DownloadRefusal::ImageTooLarge));
        TransferRecord r = BlankTransferRecord();
        r.length = c.length;
        EXPECT_EQ(loader.DownloadCode(&r), c.fits ? 1 : 0);
        EXPECT_EQ(loader.JobRunning(), c.fits);
        if (!c.fits) {
            EXPECT_TRUE(sink.Codes().empty());  // no progress, nothing sent
        }
        // A started download sends its first request after 100 ms, so silence proves something
        // only once they have passed.
        Advance(100);
        if (!c.fits) {
            EXPECT_TRUE(sink.Sent().empty());
        }
        loader.LineLost();  // ends a started download
    }
}

TEST_F(C166, UploadWritesEachGoodBlockAndRepeatsABadOne) {
    Detect(C166Record(16));
    TransferRecord r = BlankTransferRecord();
    r.start = 0;
    r.length = 32;
    ASSERT_EQ(loader.UploadCode(&r), 1);
    Advance(100);
    ASSERT_EQ(FramesOf(0x1A).size(), 1u);
    // 32 bytes in blocks of 16 make 2 blocks.
    EXPECT_EQ(Arg2(FramesOf(0x1A)[0]), 2);
    Bytes block(16, 0x11);
    Bytes answer{0x00};
    answer.insert(answer.end(), block.begin(), block.end());
    // The answer is 0x00, 16 data bytes and the check byte, here one too high.
    answer.push_back(static_cast<std::uint8_t>(bootemu::CheckByte(block) + 1));  // damaged
    Answer(answer);
    // The clock has not moved since the damaged answer, so the repeat goes out at once.
    EXPECT_EQ(FramesOf(0x1A).size(), 2u);
    answer.back() = bootemu::CheckByte(block);
    // Both blocks hold the same bytes, so one good answer serves for the repeated first block and
    // for the second.
    Answer(answer);
    Answer(answer);
    // Exactly the two good blocks; the damaged one was not written.
    EXPECT_EQ(sink.written, Bytes(32, 0x11));
    EXPECT_EQ(sink.closes, std::vector<std::int32_t>{1});
    EXPECT_EQ(sink.Count(kEventJobDone), 2);  // detection and upload
    EXPECT_EQ(loader.Errors().checksumErrors, 1u);
}

}  // namespace
