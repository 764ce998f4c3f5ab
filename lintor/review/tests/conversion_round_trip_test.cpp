// Stored tests of every kind, in the stored-test formats of the library build
// under test, converted through the real device link's replay converter into
// reports: each report is accepted by the report reader, and writing what was
// read gives the same values on every line (the reader takes fields by
// position; labels and the writing time are the writer's own).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devlink/files/old_measure_protocol.h"
#include "devlink/tests/protocol_files.h"
#include "common/cp1252.h"
#include "common/text_input.h"
#include "lintor/review/vtm2lnt_converter.h"
#include "lintor/pages/report.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;
using devlink::testing::Block;

constexpr std::size_t kDateLineIndex = 3, kTimeLineIndex = 4;  // written at the moment of writing
constexpr std::uint8_t kVersion4 = 4;

// The sink needs a callback, but nothing here waits for a posted message: Convert fetches each
// record itself with ReadResultRecord.
void NoPost(void*, std::uint32_t, std::uintptr_t, std::intptr_t) {}

// The blocks of the emulator's complete stored test, in upload order, with
// their upload chunk (the old file keeps the two chunks apart).
struct StoredBlocks {
    std::vector<Block> first, second;
    // For the formats that do not keep the chunks apart. The first chunk goes in front, so the
    // upload order is kept.
    std::vector<Block> All() const {
        std::vector<Block> all = first;
        all.insert(all.end(), second.begin(), second.end());
        return all;
    }
};

// Builds a new set on each call, so a case can change or remove blocks without touching the next
// case. Chunk 0 goes to `first`, any other chunk to `second`.
StoredBlocks CompleteStoredTest() {
    StoredBlocks blocks;
    for (const auto& stored : emulator::CompleteStoredBlocks())
        (stored.chunk == 0 ? blocks.first : blocks.second).push_back(stored.bytes);
    return blocks;
}

// The old build's measurement file: exactly two fixed blocks behind the header blocks.
std::vector<std::uint8_t> OldMeasurementFile(const StoredBlocks& blocks, const std::string& scratch) {
    // Four bytes, the version and three zeros, stand in front of the first chunk only. Both chunks
    // are then closed with an end id of their own.
    Block first{kVersion4, 0, 0, 0};
    for (const Block& b : blocks.first) first.insert(first.end(), b.begin(), b.end());
    Block second;
    for (const Block& b : blocks.second) second.insert(second.end(), b.begin(), b.end());
    first.push_back(0), second.push_back(0);  // the end id
    devlink::old_build::CMeasureProtocol protocol;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot be used in a function that returns one.
    EXPECT_EQ(protocol.AddFirstBlock(first), 1);
    EXPECT_EQ(protocol.AddSecondBlock(second), 1);
    EXPECT_EQ(protocol.Save(scratch), 1);
    auto bytes = ReadFileBytes(scratch);
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

// `make` gets a scratch path because the old protocol class can only hand over its file by saving
// it. The other formats are built in memory and ignore the path.
struct Format {
    const char* name;
    std::function<std::vector<std::uint8_t>(const StoredBlocks&, const std::string& scratch)> make;
};

// The old measurement file is tried in both builds, the two newer formats only where
// LINTOR_OLD_BUILD is 0. This is a plain `if`, not an `#if`, so the macro must have a value in
// each build and both branches must compile.
std::vector<Format> FormatsOfThisBuild() {
    std::vector<Format> formats{{"2368-byte measurement file", OldMeasurementFile}};
    if (!LINTOR_OLD_BUILD) {
        formats.push_back({"version-5 structure file",
                           [](const StoredBlocks& b, const std::string&) { return devlink::testing::StructureFile(b.All()); }});
        formats.push_back({"version-4 measurement file", [](const StoredBlocks& b, const std::string&) {
                               return devlink::testing::MeasurementFile(b.All());
                           }});
    }
    return formats;
}

// A change of the complete stored test: the block of `id` changed, or removed.
Block* Find(StoredBlocks& blocks, std::uint8_t id) {
    // Returns the first block whose first byte is `id`, or null. The pointer leads into the list
    // itself, so it must not be kept across a Remove. The cases dereference it directly and
    // therefore may only look for blocks that the complete test holds.
    for (auto* list : {&blocks.first, &blocks.second})
        for (Block& b : *list)
            if (b[0] == id) return &b;
    return nullptr;
}
void Remove(StoredBlocks& blocks, std::uint8_t id) {
    for (auto* list : {&blocks.first, &blocks.second})
        std::erase_if(*list, [id](const Block& b) { return b[0] == id; });
}
// Writes a count byte at `at` and a field of 25 bytes behind it, padded with zeros. The count is
// the full length even when the text is longer than the field. With `at` 1 the field ends at byte
// 26, so the next number starts at 27; that one ends at 52, just before the service kind at 53.
void CountedNumber(Block& config, std::size_t at, const std::string& number) {
    config[at] = static_cast<std::uint8_t>(number.size());
    std::fill(config.begin() + static_cast<long>(at) + 1, config.begin() + static_cast<long>(at) + 26, 0);
    std::copy_n(number.begin(), std::min<std::size_t>(number.size(), 25), config.begin() + static_cast<long>(at) + 1);
}

// The first byte of each block, by which Find and Remove pick it.
constexpr std::uint8_t kDate = 1, kAccess = 3, kLevel = 5, kServices = 32, kConfig = 33, kSupplementary = 34, kBert = 37;

// `change` edits a fresh complete test in place before it is packed into a file.
struct Case {
    const char* name;
    std::function<void(StoredBlocks&)> change;
};

// In the bit error block the set time is stored with the minutes in byte 5 and the hours in byte
// 6, so 23:59 is 59 followed by 23. The changes work on the blocks and not on a finished file, so
// one table serves all formats.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases{
        {"complete", [](StoredBlocks&) {}},
        {"continuous bit error test", [](StoredBlocks& b) { (*Find(b, kBert))[5] = 0, (*Find(b, kBert))[6] = 0; }},
        {"set time 24:00", [](StoredBlocks& b) { (*Find(b, kBert))[5] = 0, (*Find(b, kBert))[6] = 24; }},
        {"set time 255:255", [](StoredBlocks& b) { (*Find(b, kBert))[5] = 255, (*Find(b, kBert))[6] = 255; }},
        {"set time 23:59", [](StoredBlocks& b) { (*Find(b, kBert))[5] = 59, (*Find(b, kBert))[6] = 23; }},
        {"set time 00:01", [](StoredBlocks& b) { (*Find(b, kBert))[5] = 1, (*Find(b, kBert))[6] = 0; }},
        {"no channel", [](StoredBlocks& b) { std::fill_n(Find(b, kBert)->begin() + 12, 4, 0); }},
        {"bit error test failed", [](StoredBlocks& b) { (*Find(b, kBert))[2] = 1, (*Find(b, kBert))[3] = 0x22; }},
        {"no bit error test", [](StoredBlocks& b) { Remove(b, kBert); }},
        {"empty B1 and speech numbers",
         [](StoredBlocks& b) { CountedNumber(*Find(b, kConfig), 1, ""), CountedNumber(*Find(b, kConfig), 27, ""); }},
        {"numbers of 30 characters with a comma, a quote and an umlaut",
         [](StoredBlocks& b) {
             // The literal is split after \xFC because a hex escape takes in all hex digits that
             // follow, and the digits of the number would become part of it.
             CountedNumber(*Find(b, kConfig), 1, "\"12,45\xFC" "789012345678901234567890");
             CountedNumber(*Find(b, kConfig), 27, "0,1");
         }},
        {"service kind past the table", [](StoredBlocks& b) { (*Find(b, kConfig))[53] = 19; }},
        {"point to point line", [](StoredBlocks& b) { (*Find(b, kAccess))[2] = 1; }},
        {"layer 2 mode ERROR", [](StoredBlocks& b) { (*Find(b, kAccess))[2] = 5; }},
        {"no layer 2 mode", [](StoredBlocks& b) { (*Find(b, kAccess))[2] = 0; }},
        {"U interface", [](StoredBlocks& b) { (*Find(b, kAccess))[1] = 1; }},
        {"unknown access code", [](StoredBlocks& b) { (*Find(b, kAccess))[1] = 7; }},
        {"unknown line (access code 3)", [](StoredBlocks& b) { (*Find(b, kAccess))[1] = 3; }},
        {"no access block", [](StoredBlocks& b) { Remove(b, kAccess); }},
        {"no level block", [](StoredBlocks& b) { Remove(b, kLevel); }},
        {"extreme level and voltage texts",
         [](StoredBlocks& b) {
             // The two texts fill bytes 2 to 6 and 8 to 12, with byte 7 between them. Exactly five
             // characters are copied, so no terminating zero lands in the block.
             Block& level = *Find(b, kLevel);
             std::copy_n("-99,9", 5, level.begin() + 2);
             std::copy_n("999,9", 5, level.begin() + 8);
             level[7] = 255;
         }},
        {"no date block", [](StoredBlocks& b) { Remove(b, kDate); }},
        {"no services block", [](StoredBlocks& b) { Remove(b, kServices); }},
        {"no supplementary block", [](StoredBlocks& b) { Remove(b, kSupplementary); }},
        {"services and supplementary services failed",
         [](StoredBlocks& b) {
             Block& services = *Find(b, kServices);
             // Sixteen pairs of status and code from byte 2 on. Code 16 is the index for which
             // SetUp supplies a cause text.
             for (std::size_t i = 0; i < 16; ++i) services[2 + 2 * i] = 1, services[3 + 2 * i] = 16;
             Block& supplementary = *Find(b, kSupplementary);
             const char statuses[] = {'-', '?', 'N', 'x', 'p', 't'};
             // Thirty-five pairs that cycle through the six status characters while the code
             // counts up: pair 7 gets '?' and code 7 in bytes 16 and 17.
             for (std::size_t i = 0; i < 35; ++i)
                 supplementary[2 + 2 * i] = static_cast<std::uint8_t>(statuses[i % 6]),
                                   supplementary[3 + 2 * i] = static_cast<std::uint8_t>(i);
         }},
        {"only the configuration block",
         [](StoredBlocks& b) {
             for (std::uint8_t id : {kDate, kAccess, kLevel, kServices, kSupplementary, kBert}) Remove(b, id);
         }},
    };
    return cases;
}

// Every field after the label, as the reader splits and trims it.
std::vector<std::string> Values(const std::string& line) {
    // Dropping the label leaves only what the reader takes in. The check before the erase matters
    // because erasing begin() of an empty vector is undefined.
    std::vector<std::string> fields;
    for (const std::string& f : SplitFields(line, 64)) fields.push_back(TrimBlanks(f));
    if (!fields.empty()) fields.erase(fields.begin());
    return fields;
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // Removing the folder first clears what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() / ("lintor_round_trip_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        dll_.StartTestThread(&sink_);
        Defaults limits;
        limits.SBusLow = 30, limits.SBusHigh = 45, limits.LevelLow = -6, limits.LevelHigh = 3;
        CauseTextTable causes{};
        // The comma is deliberate: unless the writer quotes this text, it would split into two
        // fields and shift the values behind it.
        causes[16] = "Normal, call clearing";
        converter_.SetReferenceData(limits, causes);
        ConversionHooks& h = converter_.hooks;
        h.convert = [this](const std::string& path) { binding_.ConvertVtm2Lnt(path); };
        h.next = [this] { binding_.DoConvertVtm2Lnt(); };
        h.discard = [this] { binding_.DiscardConversion(); };
        h.finished = [this](const ConversionOutcome& o) { outcomes_.push_back(o); };
        // The report name is made from this time, so counting the seconds up gives each conversion
        // in the loop a different stamp.
        h.now = [this] { return platform::LocalTime{2024, 1, 31, 9, 5, second_++, 0}; };
    }
    void TearDown() override {
        // The thread is stopped while the folder, the sink and the record still exist.
        dll_.StopTestThread();
        fs::remove_all(dir_);
    }

    // Uploads `file` as the handheld's entry and converts it as the message
    // handler does: each record is handled when it arrives.
    ConversionOutcome Convert(const std::vector<std::uint8_t>& file) {
        const std::string vtm = converter_.RequestUpload("Test 01 used");
        // The file must be in place before UploadAnswered, which starts the real conversion at
        // once through hooks.convert.
        devlink::testing::WriteBytes(vtm, file);
        dll_.PassA = PASS_OK;
        dll_.PathBytes = vtm;
        outcomes_.clear();
        converter_.UploadAnswered();
        while (converter_.Running() && dll_.ReadResultRecord()) converter_.ConversionStep();
        // Fails when the records ran out before one of them ended the conversion.
        EXPECT_FALSE(converter_.Running());
        EXPECT_EQ(outcomes_.size(), 1u);
        return outcomes_.empty() ? ConversionOutcome{} : outcomes_.front();
    }

    fs::path dir_;
    MessageSink sink_{nullptr, NoPost};
    // The order of these members matters: the record is built on the binding and the converter on
    // the record, and members are built in the order of declaration.
    DevLinkBinding binding_{LINTOR_DEVLINK_UNDER_TEST};
    Test_Dll dll_{binding_};
    Vtm2LntConverter converter_{dll_, dir_.string()};
    std::vector<ConversionOutcome> outcomes_;
    int second_ = 0;
};

// Each build's tests carry its name, so that both lists stay apart.
#if LINTOR_OLD_BUILD
using OldBuildConversionRoundTrip = RoundTrip;
#define ROUND_TRIP OldBuildConversionRoundTrip
#else
using NewBuildConversionRoundTrip = RoundTrip;
#define ROUND_TRIP NewBuildConversionRoundTrip
#endif

TEST_F(ROUND_TRIP, EveryStoredTestConvertsReadsBackAndWritesTheSameLines) {
    // The converter was built before SetUp chose dir_, so until this call it holds an empty folder
    // name.
    converter_.SetResultsFolder(dir_.string());
    for (const Format& format : FormatsOfThisBuild()) {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(std::string(format.name) + ": " + c.name);
            StoredBlocks blocks = CompleteStoredTest();
            c.change(blocks);
            const ConversionOutcome outcome = Convert(format.make(blocks, (dir_ / "scratch.bin").string()));
            // An ASSERT ends the whole test at the first case that breaks it; the trace above
            // names the format and the case.
            ASSERT_TRUE(outcome.converted) << outcome.message.value_or("");
            const auto bytes = ReadFileBytes(outcome.report);
            ASSERT_TRUE(bytes);
            report::ReportPages pages;
            ASSERT_TRUE(report::ReadReport(outcome.report, pages).accepted);

            // The file holds Windows-1252 bytes, so an umlaut has to become UTF-8 before it can be
            // compared with the lines written again.
            const std::vector<std::string> written = SplitLines(Cp1252ToUtf8(*bytes));
            const report::ReportHeader header{fs::path(outcome.report).filename().string(), report::kHandheldFileType,
                                              {}};
            const std::vector<std::string> again = report::ReportLinesOf(pages, header);
            ASSERT_EQ(written.size(), again.size() + 1) << "every line and the checksum line";
            // Runs over `again`, which has no checksum line, so the last line of the file is
            // counted above but not compared.
            for (std::size_t i = 0; i < again.size(); ++i) {
                if (i == kDateLineIndex || i == kTimeLineIndex) continue;
                EXPECT_EQ(Values(again[i]), Values(written[i])) << "line " << i + 1 << ": " << written[i];
            }
            // Comparing lines alone would miss a value that both writers lose in the same way, so
            // the second report is read too and its pages must equal the first ones.
            report::ReportPages pagesAgain;
            ASSERT_TRUE(report::ReadReportBytes("again.LNT", report::SealReport(again), pagesAgain).accepted);
            EXPECT_EQ(pagesAgain, pages);
        }
    }
}

// A stored test the converter cannot finish leaves nothing in the results folder.
TEST_F(ROUND_TRIP, AFileWithoutConfigurationLeavesNoReport) {
    converter_.SetResultsFolder(dir_.string());
    StoredBlocks blocks = CompleteStoredTest();
    Remove(blocks, kConfig);
    // Uses the format that both builds know, so the test runs in either. The folder then also
    // holds the scratch file and the uploaded file, which is why only the .LNT ending is checked.
    const ConversionOutcome outcome = Convert(OldMeasurementFile(blocks, (dir_ / "scratch.bin").string()));
    EXPECT_FALSE(outcome.converted);
    EXPECT_TRUE(outcome.message);
    for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_NE(entry.path().extension(), ".LNT") << entry.path();
}

}  // namespace
}  // namespace lintor
