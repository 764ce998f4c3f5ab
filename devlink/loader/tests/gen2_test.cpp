// The PowerPC loader: two-stage detection, the part list, the start-up
// block, capability waits, the command line; and identification.
#include <gtest/gtest.h>

#include <cstring>

#include "devlink/files/notifier.h"
#include "devlink/loader/identification_run.h"
#include "devlink/loader/part_identity.h"
#include "devlink/loader/tests/counting_notifier.h"
#include "devlink/loader/tests/loader_fixture.h"
#include "platform/byte_order.h"
#include "testing/clock/manual_clock.h"

namespace {

using namespace loader_test;

// Plays the boot loader's side of the dialogue by hand: Answer feeds reply bytes to the loader,
// Advance moves the clock and fires timers, and the recording sink keeps the frames, log texts and
// job events that result. Detection takes two answers, the version record and then the version-two
// record, which DetectBoth supplies in that order. A download goes through StartDownload, the two
// start-up acknowledgements and then two per block, so a test has to know which step its next
// answer meets. The last two tests work without the fixture and cover loader creation from
// identification bytes and the reply settings.
class Gen2 : public LoaderFixture<CKZDravikGen2Type> {
protected:
    static Bytes PowerPcRecord() {
        bootemu::VersionFields v;
        v.structure = bootemu::kStructurePowerPc;
        v.type = "ABCDEFGHIJKLMNOP";  // full field: the loader ends it
        v.fileName = "LNTPPC";
        v.supportedParts = {5, 6};
        return bootemu::VersionRecord(v);
    }
    // The 0x21 request must be out before the second answer is given, because the loader takes an
    // answer as belonging to the step it is in. The ASSERT ends just this helper, not the calling
    // test.
    void DetectBoth(const Bytes& versionTwo) {
        Detect(PowerPcRecord());
        ASSERT_EQ(FramesOf(0x21).size(), 1u);
        Answer(VersionAnswer(versionTwo));
    }
    // Fills sink.image by no means itself: a test sets the image first. The clock moves 100 ms so
    // that timers due by then have fired before the frames are looked at.
    void StartDownload(std::uint32_t length, std::uint16_t flags) {
        TransferRecord r = BlankTransferRecord();
        r.length = length;
        const Bytes part = bootemu::PartEntryBytes(bootemu::Part(6, "DravikIdStr:-v:2.10.300-c:DE", flags, 0x1B, 0x12));
        std::copy(part.begin(), part.end(), r.part);
        ASSERT_EQ(loader.DownloadCode(&r), 1);
        Advance(100);
    }
    // Runs the start-up exchange and every block up to the last acknowledgement.
    void RunBlocks(int blocks) {
        Answer({0x00});  // start-up head
        Answer({0x00});  // start-up body
        // A block takes two acknowledgements, one for its request and one for its data. With
        // blocks at 0 the loader is left waiting for the answer to its first block request.
        for (int i = 0; i < blocks; ++i) {
            Answer({0x00});
            Answer({0x00});
        }
    }
};

TEST_F(Gen2, DetectsInTwoStagesAndKeepsThePartList) {
    DetectBoth(bootemu::VersionTwoRecord({bootemu::Part(5, "DravikIdStr:-v:1.2.3"), bootemu::Part(6)}));
    EXPECT_EQ(sink.Count(kEventJobDone), 1);
    ASSERT_EQ(loader.Parts().size(), 2u);
    EXPECT_EQ(loader.Parts()[0].Id(), 5);
    EXPECT_EQ(loader.Parts()[0].IdText(), "DravikIdStr:-v:1.2.3");
    // The record holds just LNTPPC; the loader adds the extension.
    EXPECT_EQ(loader.FileNameText(), "LNTPPC.BI2");
    char text[64];
    ASSERT_EQ(loader.GetTypeText(sizeof text - 1, text), 1);
    EXPECT_STREQ(text, "ABCDEFGHIJKLMNO");  // its last byte made zero
}

TEST_F(Gen2, NoVersionTwoFailsAfterFourAttemptsWithRejections) {
    Detect(PowerPcRecord());
    // VersionAnswer still adds a correct check byte, so these answers are refused for their
    // content and not as damaged in transit.
    Bytes notOne = bootemu::VersionTwoRecord({}, 2);
    for (int i = 0; i < 4; ++i) Answer(VersionAnswer(notOne));
    EXPECT_EQ(sink.Count(kEventJobFailed), 1);
    // Detect brought the first request and the first three refusals one repetition each, 1 + 3 =
    // 4; the fourth refusal ends the job instead.
    EXPECT_EQ(FramesOf(0x21).size(), 4u);
    int rejections = 0;
    // The comparison binds tighter than +=, so each message that is the single byte 0xFF adds 1.
    for (const Bytes& b : sink.Sent()) rejections += b == Bytes{0xFF};
    EXPECT_EQ(rejections, 4);
}

// Entries are 137 bytes and begin after 3 leading bytes, so entry 15 starts at 3 + 14 x 137 = 1921
// and would end at 2058, ten bytes past a 2048-byte record.
TEST_F(Gen2, AFifteenthEntryTakesZerosBeyondTheRecord) {
    bootemu::PartEntry entry = bootemu::Part(7, {}, 0x18);
    entry.checkValue = 0xA1B2C3D4;
    std::vector<bootemu::PartEntry> parts(15, entry);
    Bytes record = bootemu::VersionTwoRecord(parts);
    ASSERT_EQ(record.size(), 2048u);
    DetectBoth(record);
    const auto list = loader.Parts();
    ASSERT_EQ(list.size(), 15u);
    const PartDescriptor& last = list[14];
    // Entry 15 starts at 1921; bytes from 2048 on (its offsets 127 to 136) are not the record's.
    for (std::size_t i = 2048 - 1921; i < PartDescriptor::kSize; ++i) EXPECT_EQ(last.bytes[i], 0) << i;
    // Entry 14 spans bytes 1784 to 1920, wholly inside the record, so its flags survive.
    EXPECT_EQ(list[13].Flags(), 0x18);
}

TEST_F(Gen2, PartCountAbove15LeavesTheListEmpty) {
    Bytes record = bootemu::VersionTwoRecord({});
    // Byte 2 is the part count. It is changed before DetectBoth computes the check byte, so the
    // record is accepted and detection still completes.
    record[2] = 16;
    DetectBoth(record);
    EXPECT_EQ(sink.Count(kEventJobDone), 1);
    EXPECT_TRUE(loader.Parts().empty());
}

TEST_F(Gen2, StartUpBlockDescribesThePart) {
    DetectBoth(bootemu::VersionTwoRecord({}));
    sink.Clear();
    sink.image.assign(3000000, 0);
    StartDownload(3000000, 0);
    ASSERT_EQ(FramesOf(0x8D).size(), 1u);
    // Accepting the 0x8D head makes the loader send the body, which is then the last message.
    Answer({0x00});
    const Bytes body = sink.LastSent();
    ASSERT_EQ(body.size(), 2049u);
    EXPECT_EQ(body[0], 0);
    EXPECT_EQ(body[1], 6);
    EXPECT_EQ(body[2], 0x1B);
    // The length sits at 138, after one leading byte and a 137-byte part entry. 3000000 is
    // 0x2DC6C0, sent low byte first in four bytes.
    EXPECT_EQ(Bytes(body.begin() + 138, body.begin() + 142), (Bytes{0xC0, 0xC6, 0x2D, 0x00}));
    // The check byte covers the 2048 bytes before it.
    EXPECT_EQ(body[2048], bootemu::CheckByte(Bytes(body.begin(), body.end() - 1)));
    Answer({0x00});
    ASSERT_EQ(FramesOf(0x12).size(), 1u);  // the part's own write command, at once
}

TEST_F(Gen2, CapabilityFlagsSetTheLastWaits) {
    struct Case {
        std::uint16_t flags;
        const char* lastWait;
        std::uint64_t settle;
    } cases[] = {{0, ":5000 s.", 100}, {0x10, ":600000 s.", 100}, {0x08, ":5000 s.", 5000}};
    // One loader serves all three cases, so each must run to completion before the next download
    // starts. The sink's counts, read position and image are set anew for the same reason.
    for (const Case& c : cases) {
        sink.Clear();
        sink.readAt = 0;
        // 2048 bytes make a single block, so the first block is also the last and gets the special
        // wait.
        sink.image.assign(2048, 9);
        StartDownload(2048, c.flags);
        RunBlocks(0);
        Answer({0x00});  // the block request
        EXPECT_NE(sink.LogText(kLogDownload).find(c.lastWait), std::string::npos) << c.flags;
        Answer({0x00});  // the last block
        // Stopping one millisecond short pins the settling time exactly: with flag 0x08 nothing
        // may complete at 4999 ms, and the job is done at 5000.
        Advance(c.settle - 1);
        EXPECT_EQ(sink.Count(kEventJobDone), 0) << c.flags;
        Advance(1);
        EXPECT_EQ(sink.Count(kEventJobDone), 1) << c.flags;
    }
}

TEST_F(Gen2, CommandLineGoesAsHeadAndBody) {
    ASSERT_EQ(loader.SendCommandLine("console=ttyS0"), 1);
    Advance(100);
    ASSERT_EQ(FramesOf(0x82).size(), 1u);
    Answer({0x15});  // refused once
    // The refusal alone repeats the head; the clock has not moved.
    ASSERT_EQ(FramesOf(0x82).size(), 2u);
    Answer({0x00});
    const Bytes body = sink.LastSent();
    ASSERT_EQ(body.size(), 2049u);
    // Reading the body as a C string works because a zero byte follows the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data())), "console=ttyS0");
    Answer({0x00});
    EXPECT_EQ(sink.Count(kEventJobDone), 1);
}

// ---------------------------------------------------------------- identification

TEST(Identification, RunsOfIdentificationBytesPickTheLoader) {
    // The count runs on through all cases, so the notices column is a running total and the order
    // of the rows matters.
    CountingNotifier notifier;
    devlink::SetNotifier(&notifier);
    struct Case {
        std::vector<Bytes> reads;
        enum { None, C166Plain, C166Version, PowerPc } made;
        int notices;
    } cases[] = {
        {{{0xC0}}, Case::None, 0},
        {{{0xC0}, {0xC0}}, Case::C166Plain, 0},
        {{{0x00, 0xDD}, {0xDD}}, Case::C166Version, 0},
        {{{0xD0}}, Case::PowerPc, 0},
        {{{0x55, 0x55, 0x55}}, Case::None, 0},
        {{Bytes(10, 0xAA), Bytes(6, 0xAA)}, Case::None, 1},
        {{Bytes(20, 0xBB)}, Case::None, 1},  // once per process
    };
    for (const Case& c : cases) {
        // The loader keeps using the clock and the sink, so both are declared before it and
        // destroyed after it.
        platform::ManualClock clock;
        RecordingSink sink;
        IdentificationRun run;
        std::unique_ptr<CKZDravik> loader;
        for (const Bytes& read : c.reads) {
            run.Feed(read);
            // Creation is tried after each read, as the run grows across reads: one 0xC0 makes
            // nothing, a second one in a later read makes a loader. Once there is a loader,
            // further reads do not replace it.
            if (!loader) loader = CreateDravikLoader(run.count, run.last, sink, clock);
        }
        EXPECT_EQ(notifier.shown.load(), c.notices);
        if (c.made == Case::None) {
            EXPECT_EQ(loader, nullptr);
            EXPECT_TRUE(sink.Sent().empty());
            continue;
        }
        ASSERT_NE(loader, nullptr);
        std::uint8_t reply[2];
        (c.made == Case::PowerPc ? GetGen2Reply : Get166Reply)(2, reply);
        // Creating a loader already sends the family's two-byte reply, and nothing else goes out
        // before the clock moves.
        ASSERT_EQ(sink.Sent().size(), 1u);
        EXPECT_EQ(sink.Sent()[0], Bytes(reply, reply + 2));
        EXPECT_EQ(dynamic_cast<CKZDravikGen2Type*>(loader.get()) != nullptr, c.made == Case::PowerPc);
        ASSERT_TRUE(clock.AdvanceAndSettle(2100));
        const bool asked = !sink.Sent().empty() && sink.Sent().back().size() == 7 && sink.Sent().back()[1] == 0x20;
        // The plain C166 loader never asks for a version record with 0x20; its detection completes
        // without one, while the others are still waiting for an answer.
        EXPECT_EQ(asked, c.made != Case::C166Plain);
        EXPECT_EQ(sink.Count(kEventJobDone), c.made == Case::C166Plain ? 1 : 0);
    }
    // The notifier is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    devlink::SetNotifier(nullptr);
}

TEST(Identification, RepliesAreSettingsWithDefaults) {
    std::uint8_t reply[2];
    // The reply needs room for two bytes; a size of 1 is refused.
    EXPECT_EQ(Get166Reply(1, reply), 0);
    ::setenv("LINTOR_BOOT_REPLY_C166", "12Ab", 1);
    ASSERT_EQ(Get166Reply(2, reply), 1);
    EXPECT_EQ(Bytes(reply, reply + 2), (Bytes{0x12, 0xAB}));
    std::uint8_t fallback[2];
    ::unsetenv("LINTOR_BOOT_REPLY_C166");
    // The default is fetched with the variable unset, so the loop below compares against it
    // without naming its value.
    Get166Reply(2, fallback);
    // Anything but four hex digits is malformed: the default.
    for (const char* malformed : {"12345", "zz12", "12z4", "+123", "-123", "0x12", ""}) {
        ::setenv("LINTOR_BOOT_REPLY_C166", malformed, 1);
        // The setting is read on each call, so a change takes effect at once. Signs and a 0x
        // prefix are in the list because the usual C number parsers would accept them.
        Get166Reply(2, reply);
        EXPECT_EQ(Bytes(reply, reply + 2), Bytes(fallback, fallback + 2)) << malformed;
    }
    ::unsetenv("LINTOR_BOOT_REPLY_C166");
}

}  // namespace
