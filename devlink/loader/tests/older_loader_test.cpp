// The older tester generation's device loaders on a ManualClock: one-byte
// identification, the PowerPC record's part list, the older waits and the
// 13-byte start-up block.
#include <gtest/gtest.h>

#include "devlink/loader/dravik_gen2_old.h"
#include "devlink/loader/tests/counting_notifier.h"
#include "devlink/loader/tests/loader_fixture.h"
#include "testing/bootloader/older_records.h"

namespace {

using namespace loader_test;

// Bits of a part entry's options byte. The first lengthens the wait for the last block, the second
// lengthens the pause before the job is reported done.
constexpr std::uint8_t kFlashCopy = 0x02, kSettleAfterLast = 0x08;

// What the old build's waits come to at 9600 Bd (ms).
constexpr std::uint64_t kVersionAnswer = 2816000 / 9600 + 1000;  // 1293
// Integer division drops the fraction: 22528000 / 9600 gives 2346, and 1000 more make 3346.
constexpr std::uint64_t kBlockWait = 2048 * 11000 / 9600 + 1000;  // 3346
// One byte more than a block, because the start-up body is 2048 bytes followed by a check byte:
// 22539000 / 9600 gives 2347, plus 30000.
constexpr std::uint64_t kStartUpAck = 2049 * 11000 / 9600 + 30000;  // 32347

bootemu::VersionFields PowerPcFields() {
    bootemu::VersionFields v;
    v.type = "ABCDEFGHIJKLMNOP";  // a full field: no terminating zero in this generation
    v.country = "DE";
    v.fileName = "LNTPPC";
    return v;
}

// Fixes the profile and the flag so that the constructor takes just a sink and a clock, as the
// PowerPC loader's can. One fixture template can then serve both.
class OlderC166 : public CKZDravik166Type {
public:
    OlderC166(CKZEventClient& sink, platform::Clock& clock) : CKZDravik166Type(sink, false, clock, kOldLoader) {}
};

// Steps shared by both older loaders. The using declarations are required because the base class
// depends on the template parameter, and unqualified names would not be looked up in it.
template <typename Loader>
class Older : public LoaderFixture<Loader> {
protected:
    using Base = LoaderFixture<Loader>;
    using Base::Advance;
    using Base::Answer;
    using Base::loader;
    using Base::sink;

    // Brings a new loader to the detected state that a download starts from. A single answer
    // completes detection here. The sink is cleared at the end so that a test counts only its own
    // events. The assertion leaves just this helper, not the calling test.
    void DetectOld(const Bytes& record) {
        loader.DetectDevice();
        Advance(kOldLoader.detectFirstTimerMs);
        Answer(VersionAnswer(record));
        ASSERT_EQ(sink.Count(kEventJobDone), 1);
        sink.Clear();
    }
    // Downloads `length` bytes of a part with these options up to the last block's acknowledgement.
    void DownloadToLastBlock(std::uint32_t length, std::uint8_t options, bool startUp) {
        TransferRecord r = BlankTransferRecord();
        r.length = length;
        bootemu::OlderPartEntry e;
        e.id = 6;
        e.options = options;
        const Bytes part = bootemu::OlderPartEntryBytes(e);
        // The descriptor bytes preset by BlankTransferRecord are wiped first, so the entry copied
        // to the front is followed by zeros only.
        std::fill(std::begin(r.part), std::end(r.part), 0);
        std::copy(part.begin(), part.end(), r.part);
        sink.image.assign(length, 7);
        // The sink's Clear does not rewind the read position, so a second download in the same
        // test would otherwise read zeros past the image's end.
        sink.readAt = 0;
        ASSERT_EQ(loader.DownloadCode(&r), 1);
        Advance(kOldLoader.firstTimerMs);
        // The start-up block takes two answers, one for its head and one for its body, before the
        // first block is requested.
        if (startUp) {
            Answer({0x00});
            Answer({0x00});
        }
        // Rounds up to whole blocks: 4096 bytes give 6143 / 2048 = 2, and 1000000 bytes give 489.
        const std::uint32_t blocks = (length + 2047) / 2048;
        // Each block before the last needs two answers, one for the request and one for the data.
        // With two blocks the loop runs once.
        for (std::uint32_t i = 0; i + 1 < blocks; ++i) {
            Answer({0x00});
            Answer({0x00});
        }
        Answer({0x00});  // the last block's request; the block is on its way
    }
    // Nothing of `what` happens before `ms` have passed, and it happens then.
    template <typename F>
    void ExpectAfter(std::uint64_t ms, F what) {
        // The probe may return any comparable value, such as a count or a found flag; only its
        // change matters. It must hold still for ms - 1 and change on the last millisecond, so a
        // timer that is early or late by one fails. ms must be at least 1, since the subtraction
        // is unsigned.
        const auto before = what();
        Advance(ms - 1);
        EXPECT_EQ(what(), before) << ms;
        Advance(1);
        EXPECT_NE(what(), before) << ms;
    }
};

using OlderPowerPc = Older<CKZDravikGen2OldType>;
using OlderC166Loader = Older<OlderC166>;

// The row starting with 0x55 shows that later bytes are not searched: the 0xC0 behind it creates
// no loader. An empty chunk must give none either.
TEST(OlderIdentification, TheChunksFirstByteDecides) {
    CountingNotifier notifier;
    devlink::SetNotifier(&notifier);
    struct Case {
        Bytes chunk;
        enum { None, C166, PowerPc } made;
    } cases[] = {
        {{0xC0}, Case::C166},         {{0xDD}, Case::C166},        {{0xD0}, Case::PowerPc},
        {{0x55, 0xC0, 0xC0}, Case::None}, {Bytes(20, 0xAA), Case::None}, {Bytes(20, 0xCC), Case::None},
        {{}, Case::None},
    };
    for (const Case& c : cases) {
        platform::ManualClock clock;
        RecordingSink sink;
        // The loader is declared after its sink and clock and is therefore destroyed before them.
        const std::unique_ptr<CKZDravik> loader = CreateOlderDravikLoader(c.chunk, sink, clock, kOldLoader);
        EXPECT_EQ(loader != nullptr, c.made != Case::None);
        EXPECT_EQ(dynamic_cast<CKZDravikGen2OldType*>(loader.get()) != nullptr, c.made == Case::PowerPc);
        // Creating a loader already sends exactly one message, while an unrecognized chunk must
        // send nothing.
        EXPECT_EQ(sink.Sent().size(), c.made == Case::None ? 0u : 1u);
    }
    EXPECT_EQ(notifier.shown.load(), 0);  // the older models' bytes bring no notice
    // The registered notifier is a local of this test, so the global pointer is reset before it
    // goes out of scope.
    devlink::SetNotifier(nullptr);
}

// Eleven entries leave ten kept in each such row. The overflow text is expected only where a count
// of 17 or 255 is passed for the record, so dropping the eleventh entry alone is not logged.
TEST_F(OlderPowerPc, DetectsByTheVersionRequestAloneAndTakesWholeEntries) {
    struct Case {
        std::size_t entries;
        std::optional<std::uint8_t> count;
        std::size_t kept;
        bool overflowLogged;
    } cases[] = {{2, std::nullopt, 2, false}, {11, std::nullopt, 10, false}, {11, 17, 10, true}, {11, 255, 10, true}};
    for (const Case& c : cases) {
        sink.Clear();
        std::vector<bootemu::OlderPartEntry> parts(c.entries);
        // Identifiers run from 1 upwards, which lets the loop below prove that the first entries
        // are kept, in order and without a gap.
        for (std::size_t i = 0; i < parts.size(); ++i) parts[i].id = static_cast<std::uint8_t>(i + 1);
        loader.DetectDevice();
        Advance(kOldLoader.detectFirstTimerMs - 1);
        EXPECT_TRUE(FramesOf(0x20).empty());
        Advance(1);
        ASSERT_EQ(FramesOf(0x20).size(), 1u);
        Answer(VersionAnswer(bootemu::OlderPowerPcRecord(PowerPcFields(), parts, c.count)));
        EXPECT_EQ(sink.Count(kEventJobDone), 1);
        // Detection is finished by the one 0x20 answer, and no 0x21 frame may follow it.
        EXPECT_TRUE(FramesOf(0x21).empty());
        const std::vector<PartDescriptor> kept = loader.Parts();
        ASSERT_EQ(kept.size(), c.kept);
        for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].Id(), i + 1);
        EXPECT_EQ(sink.LogText(kLogDetect).find("Boundary overflov") != std::string::npos, c.overflowLogged);
    }
    char type[64];
    // The length passed is one less than the buffer, which leaves room for the terminating zero.
    ASSERT_EQ(loader.GetTypeText(63, type), 1);
    EXPECT_STREQ(type, "ABCDEFGHIJKLMNOP");  // all 16 bytes, nothing of the next field
    std::uint8_t name[16];
    EXPECT_EQ(loader.GetFileName16(16, name), 0);  // an upload is named by the suffix alone
}

// Two waits are measured one after the other: 1293 ms until the missing answer is logged, then
// firstTimerMs, not the longer start of detection, until the request goes out again.
TEST_F(OlderPowerPc, TheVersionAnswerAndItsRepetitionsWaitTheOlderTimes) {
    loader.DetectDevice();
    Advance(kOldLoader.detectFirstTimerMs);
    ExpectAfter(kVersionAnswer, [&] { return sink.LogText(kLogDetect).find("aknowledged") != std::string::npos; });
    // The repeated request follows after the short pause.
    ExpectAfter(kOldLoader.firstTimerMs, [&] { return FramesOf(0x20).size(); });
}

TEST_F(OlderPowerPc, TheStartUpBlockCarriesThe13ByteDescriptor) {
    DetectOld(bootemu::OlderPowerPcRecord(PowerPcFields(), {}));
    TransferRecord r = BlankTransferRecord();  // no descriptor: the default one
    // 3000000 is 0x2DC6C0 and needs three bytes, so a length field cut to 16 bits would show up
    // below.
    r.length = 3000000;
    sink.image.assign(3000000, 0);
    ASSERT_EQ(loader.DownloadCode(&r), 1);
    ExpectAfter(kOldLoader.firstTimerMs, [&] { return FramesOf(0x8D).size(); });
    Answer({0x00});
    const Bytes body = sink.LastSent();
    ASSERT_EQ(body.size(), 2049u);
    // The last byte is the check byte and is left out before decoding. The check value itself is
    // computed over the same 2048 bytes.
    const bootemu::OlderStartUp s = bootemu::ReadOlderStartUp(Bytes(body.begin(), body.end() - 1));
    EXPECT_EQ(s.entry, (Bytes{5, 0x1A, 0x11, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(s.length, 3000000u);
    EXPECT_TRUE(s.restZero);
    EXPECT_EQ(body[2048], bootemu::CheckByte(Bytes(body.begin(), body.end() - 1)));
    EXPECT_NE(sink.LogText(kLogDownload).find("Send download startup part[ID:05: V000000000 (Signals:1A/11) ]"),
              std::string::npos);
    ExpectAfter(kStartUpAck, [&] { return sink.Sent().size(); });  // unacknowledged: the body again
}

// Each row lets the last block time out once and then completes it. The flash-copy row expects
// 3346 + 100000 = 103346 ms before the repetition; the settle flag leaves that wait alone and
// stretches only the final pause from 250 to 5000 ms.
TEST_F(OlderPowerPc, OptionFlagsSetTheLastWaits) {
    DetectOld(bootemu::OlderPowerPcRecord(PowerPcFields(), {}));
    struct Case {
        std::uint32_t length;
        std::uint8_t options;
        std::uint64_t lastWait, settle;
    } cases[] = {
        {4096, 0, kBlockWait, 250},
        {4096, kSettleAfterLast, kBlockWait, 5000},
        {1000000, kFlashCopy, kBlockWait + 100000, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        sink.Clear();
        DownloadToLastBlock(c.length, c.options, true);
        EXPECT_EQ(sink.LogText(kLogDownload).find("coppied to flash") != std::string::npos,
                  (c.options & kFlashCopy) != 0);
        // Unacknowledged, the last block is asked for again when its wait is over.
        ExpectAfter(c.lastWait, [&] { return sink.Sent().size(); });
        // The repetition begins with the request again, so two answers are needed: one for the
        // request and one for the block.
        Answer({0x00});
        Answer({0x00});
        ExpectAfter(c.settle, [&] { return sink.Count(kEventJobDone); });
        EXPECT_EQ(sink.LogText(kLogDownload).find("Precomplete"), std::string::npos);
    }
}

TEST_F(OlderC166Loader, WaitsTheOlderTimes) {
    DetectOld(C166Record());
    DownloadToLastBlock(2 * 2048, 0, false);
    ExpectAfter(kBlockWait, [&] { return sink.Sent().size(); });
    Answer({0x00});
    Answer({0x00});
    ExpectAfter(250, [&] { return sink.Count(kEventJobDone); });

    sink.Clear();
    // Clear leaves the read position where the first download ended, so it is rewound by hand.
    sink.readAt = 0;
    TransferRecord r = BlankTransferRecord();
    r.length = 3 * 2048;
    ASSERT_EQ(loader.DownloadCode(&r), 1);
    ExpectAfter(kOldLoader.firstTimerMs, [&] { return FramesOf(0x11).size(); });
    Answer({0x00});
    // The first block waits firstBlockAckMs rather than the 3346 ms of later blocks, and its
    // time-out shows as another 0x11 request.
    ExpectAfter(kOldLoader.firstBlockAckMs, [&] { return FramesOf(0x11).size(); });  // 30000 for the first block

    sink.Clear();
    // StartDevice is called while the download is still unacknowledged, and its 0x03 frame comes
    // after the same short pause as a download's first request.
    loader.StartDevice();
    ExpectAfter(kOldLoader.firstTimerMs, [&] { return FramesOf(0x03).size(); });
}

}  // namespace
