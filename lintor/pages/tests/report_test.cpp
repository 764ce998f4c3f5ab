/*
 * Checks the report format from both sides: pages composed into text are compared with golden
 * files, and golden files, whole or altered, are read back into pages. LiveRun and PointToPointRun
 * build the pages behind the two golden files, and WithLine alters one line while keeping the
 * checksum valid, so that a refusal comes from the rule under test and not from the checksum.
 * Refusal tests also look at the message, or its absence, and several compare the pages to show
 * that a refused report changed nothing. The ReportFiles tests repeat this on disk, where write
 * errors, unreadable files, time and memory matter.
 */
#include "lintor/pages/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/file_access.h"
#include "common/text_input.h"
#include "lintor/pages/report_write_failure.h"
#include "testing/files/bad_files.h"
#include "testing/files/file_size_limit.h"

namespace lintor::report {
namespace {

namespace fs = std::filesystem;
using testing_files::BadFile;
// The bound is generous for one small read; it is there to catch a read that blocks or goes
// through far more data than it should.
constexpr auto kPromptly = std::chrono::seconds(1);
// The largest readable file of line feeds: every byte of it passes loops that
// the fuzz build's coverage hooks slow several times over.
#if defined(LINTOR_COVERAGE_INSTRUMENTED)
constexpr auto kLargestFilePromptly = std::chrono::seconds(5);
#else
constexpr auto kLargestFilePromptly = kPromptly;
#endif
// 8388608 bytes, the bound on peak memory growth while the largest file of line feeds is read.
constexpr long long kFewMegabytes = 8 * 1024 * 1024;
// Reading a report appends this to the tool tip of a cell, even when the cause is empty, so
// expected cells have to carry it too.
constexpr const char* kSuffix = " {Click for more Assistance}";

// A golden file that cannot be read is recorded as a failure under its name, and the test goes on
// with an empty string instead of dereferencing an empty optional.
std::string Golden(const std::string& name) {
    auto bytes = ReadFileBytes(std::string(LINTOR_GOLDEN_DIR) + "/" + name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

ResultCell Pass() { return {CellState::Pass, ""}; }
// The suffix is already part of the cell here, so a cell written from LiveRun compares equal to
// the same cell after reading.
ResultCell Failed(const std::string& cause) { return {CellState::Fail, cause + kSuffix}; }
ResultCell TimedOut(const std::string& cause) { return {CellState::TimedOut, cause + kSuffix}; }
ServiceRow Ticked(ResultCell c) { return {true, std::move(c)}; }

// The pages of golden/live_pmp.LNT as a live run leaves them.
ReportPages LiveRun() {
    // The values are tied to the golden file: changing one here means changing live_pmp.LNT and
    // its checksum line as well. Several are picked for an edge case, such as the comma in the
    // cause of b1b2, which forces quoting, and the ticked bearer row 4 with an empty cell.
    ReportPages p;
    p.services.speechNumber = "1234";
    LinePage& l = p.line;
    l.b1Number = "0891234567";
    l.b2Number = "0897654321";
    l.connectionPoint = 3;
    l.busType = "S-Bus";
    l.termination = {1, 1, 0};
    l.volts = {"40.2 [N]", "Voltage Good {Indication only}; {Normal}", "Voltage Good {Indication only}; {Normal}"};
    l.layer1 = Pass();
    l.level = {"-1.5", "Level Good {Indication only}", "Level Good {Indication only}"};
    l.layer2 = Pass();
    l.layer2Protocol = kProtocolMultipoint;
    l.layer2ProtocolTip = "Point to Multi Point; TEI 64";
    l.b1b2 = Failed("Error 31 : Normal, unspecified");
    l.b2b1 = TimedOut("Error 102 : Recovery on timer expiry");
    ServicesPage& s = p.services;
    s.bearer[0] = Ticked(Pass());
    s.bearer[1] = Ticked(Failed("Error 65 : Bearer capability not implemented"));
    s.bearer[2] = Ticked(Pass());
    s.bearer[3] = {false, Pass()};  // not selected: the result is not reported
    s.bearer[4] = Ticked({});
    s.tele[0] = Ticked(Pass());
    s.tele[1] = Ticked(TimedOut("Error 102 : Recovery on timer expiry"));
    s.supplementary[0] = Ticked(Pass());
    s.supplementary[1] = Ticked(Failed("Error 50 : Requested facility not subscribed"));
    s.supplementary[2] = Ticked(Pass());
    s.supplementary[3] = Ticked(Pass());
    s.supplementary[23] = Ticked(Failed("Error 259 : Not tested"));
    s.dialNumber = "0891234568";
    s.receivedDigits = "891234568";
    s.subAddressSend = "1234";
    s.subAddressReceived = "1234";
    BertPage& b = p.bert;
    // The slider counts minutes: 90 stands beside the text "01:30".
    b.userTimeSlider = 90;
    b.userTime = "01:30";
    b.combos[0].selected = 3;
    b.combos[1].selected = 1;
    b.combos[2].selected = 0;
    b.combos[3].selected = 1;
    b.combos[4].selected = 0;
    b.destination = "0897654321";
    b.g821 = {"3", "01:30:00", "9.3E-09", "0", "3", "0", "0"};
    p.pageRunFlags = {true, true, true, false};
    return p;
}

ReportPages PointToPointRun() {
    ReportPages p = LiveRun();
    p.line.b1Number = "0301000042";
    // Without a connection point the writer leaves that line out, so this report has 85 lines
    // where the live one has 86, and every line after it moves up by one.
    p.line.connectionPoint.reset();
    p.line.busType.clear();
    p.line.layer2Protocol = kProtocolPointToPoint;
    p.line.layer2ProtocolTip = "Point to Point; TEI 0";
    return p;
}

// Replaces line `index` (0-based) and puts a valid checksum line back.
std::string WithLine(const std::string& report, std::size_t index, const std::string& text) {
    // The last element is the old Validation line, which is dropped before the change and computed
    // anew from the altered body. The index therefore counts from the top of the report, with 0
    // for the file name line, and must not point at the Validation line itself.
    std::vector<std::string> lines = SplitLines(report);
    lines.pop_back();
    lines[index] = text;
    std::string body;
    for (const auto& l : lines) body += l + "\r\n";
    // The checksum has 16 bits, so it needs at most four hex digits and the terminating zero.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", ReportChecksum(body));
    return body + "Validation," + hex + "\r\n";
}

TEST(ReportChecksum, WorkedExamples) {
    // The expected values fit a sum of each character XORed with its column, counted from 1: 97^1,
    // 98^2 and 99^3 are 96 each, and 3 * 96 = 288 = 0x120.
    EXPECT_EQ(ReportChecksum("abc\r\n"), 0x120);
    EXPECT_EQ(ReportChecksum("abc\r\n\r\n\r\n"), 0x120);  // empty lines add nothing
    // Column 256 must count as 256, not wrap to 0.
    EXPECT_EQ(ReportChecksum(std::string(256, 'A') + "\r\n"), 0x8080);
    EXPECT_EQ(ReportChecksum(""), 0);
}

TEST(ReportCheckValue, AcceptsZeroAndFFFFChecksums) {
    // The check value is the checksum of the lines before the Validation line minus the number on
    // that line, so 0 means the report is intact.
    EXPECT_EQ(ReportCheckValue("abc\r\nValidation,120\r\n"), 0);
    EXPECT_EQ(ReportCheckValue("\r\nValidation,0\r\n"), 0);
    // This line adds up to 196607 = 0x2FFFF, of which the low 16 bits, 0xFFFF, remain. It shows
    // that the largest checksum is an ordinary value and not an error mark.
    const std::string ffff = std::string(623, '~') + "E\r\n";
    ASSERT_EQ(ReportChecksum(ffff), 0xFFFF);
    EXPECT_EQ(ReportCheckValue(ffff + "Validation,FFFF\r\n"), 0);
    EXPECT_EQ(ReportCheckValue("abc\r\nValidation,\r\n"), 0x120);  // no digits subtract 0
    // Lower case digits count; of a longer run only the last four do, and a
    // character after the digits ends them.
    EXPECT_EQ(ReportCheckValue(ffff + "Validation,ffff\r\n"), 0);
    EXPECT_EQ(ReportCheckValue("abc\r\nValidation,FFFFF0120\r\n"), 0);
    // The blank ends the number at 0x12, and 0x120 - 0x12 = 0x10E.
    EXPECT_EQ(ReportCheckValue("abc\r\nValidation,12 0\r\n"), 0x10E);
    EXPECT_EQ(ReportCheckValue("abc\r\nValidation\r\n"), 0x120);
}

TEST(WriteReport, MatchesTheHandWrittenReports) {
    // The whole text is compared, so blanks, line ends, field order and the checksum line count as
    // well. The six digits that end the file name are the last six of the B1 number: 0891234567
    // gives 234567.
    EXPECT_EQ(ComposeReport(LiveRun(), {"20240305__143007__234567.LNT", kLiveFileType, {2024, 3, 5, 14, 30, 7, 0}}),
              Golden("live_pmp.LNT"));
    EXPECT_EQ(ComposeReport(PointToPointRun(),
                            {"20240911__080102__000042.LNT", kLiveFileType, {2024, 9, 11, 8, 1, 2, 0}}),
              Golden("p2p_no_point.LNT"));
}

TEST(WriteReport, KeepsEachTextOneField) {
    ReportPages p;
    // Each of these texts would break the line format if written as it is: a comma would start a
    // new field, a line break a new line, and a quotation mark would end a quoted field early. The
    // writer puts quotes around the first, turns CR and LF into one blank each, and changes inner
    // double quotes to single ones before quoting.
    p.line.b1Number = "089,123";
    p.line.layer2ProtocolTip = "Point to Point; a\r\nb";
    p.bert.destination = "\"quoted\"";
    std::string text = ComposeReport(p, {"x.LNT", kLiveFileType, {2024, 1, 2, 3, 4, 5, 0}});
    auto lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 85u);  // no connection point line
    EXPECT_EQ(lines[5], "B1 Number, \"089,123\"");
    EXPECT_EQ(lines[14], "Layer 2 Protocol, Point to Point; a  b");
    // Index 74 holds for a report without the connection point line; with that line the
    // destination number is at index 75.
    EXPECT_EQ(lines[74], "Bit Error Test Destination Number, \"'quoted'\"");
    EXPECT_EQ(lines[3], "Date,2024-January-2");
    EXPECT_EQ(lines[4], "Time,03:04:05");
}

TEST(ReadReport, RestoresALiveRun) {
    ReportPages pages;
    ReadOutcome r = ReadReportBytes("/r/x.LNT", Golden("live_pmp.LNT"), pages);
    ASSERT_TRUE(r.accepted);
    EXPECT_FALSE(r.message);
    const LinePage& l = pages.line;
    EXPECT_EQ(l.b1Number, "0891234567");
    EXPECT_EQ(pages.services.speechNumber, "1234");
    EXPECT_EQ(l.connectionPoint, 3);
    EXPECT_EQ(l.busType, "S-Bus");
    EXPECT_EQ(l.termination, (std::array<int, 3>{1, 1, 0}));
    EXPECT_EQ(l.volts.tag, "Voltage Good {Indication only}; {Normal}");
    // The live cell had no suffix in its tool tip; reading builds the tip from the stored text and
    // adds it. The tag stays without the suffix.
    EXPECT_EQ(l.volts.toolTip, std::string("Voltage Good {Indication only}; {Normal}") + kSuffix);
    EXPECT_EQ(l.layer1, (ResultCell{CellState::Pass, kSuffix}));
    EXPECT_EQ(l.layer2Protocol, kProtocolMultipoint);
    // The quoted cause text keeps its comma; later fields stay in place.
    EXPECT_EQ(l.b1b2, Failed("Error 31 : Normal, unspecified"));
    EXPECT_EQ(l.b2b1, TimedOut("Error 102 : Recovery on timer expiry"));
    // The row was not ticked when the report was written, so its Pass result was left out and
    // comes back as Empty.
    EXPECT_EQ(pages.services.bearer[3], (ServiceRow{false, {CellState::Empty, kSuffix}}));
    EXPECT_EQ(pages.services.bearer[4], (ServiceRow{true, {CellState::Empty, kSuffix}}));
    EXPECT_EQ(pages.services.supplementary[0], (ServiceRow{true, {CellState::Pass, kSuffix}}));
    EXPECT_EQ(pages.services.supplementary[23].cell, Failed("Error 259 : Not tested"));
    EXPECT_EQ(pages.bert.userTimeSlider, 90);
    EXPECT_EQ(pages.bert.combos[1].selected, 1);
    EXPECT_EQ(pages.bert.g821[2], "9.3E-09");
    EXPECT_EQ(pages.pageRunFlags, (std::array<bool, 4>{true, true, true, false}));
}

TEST(ReadReport, WritingWhatWasReadGivesTheSameFile) {
    for (const char* name : {"live_pmp.LNT", "p2p_no_point.LNT"}) {
        const std::string golden = Golden(name);
        ReportPages pages;
        ASSERT_TRUE(ReadReportBytes(name, golden, pages).accepted) << name;
        auto lines = SplitLines(golden);
        ReportHeader header{lines[0].substr(10), kLiveFileType, {}};
        std::string again = ComposeReport(pages, header);
        auto againLines = SplitLines(again);
        ASSERT_EQ(againLines.size(), lines.size()) << name;
        // The comparison starts at the B1 number, after the five header lines, and stops before
        // the last line, whose checksum covers the date and so differs. The message counts lines
        // from 1, as an editor does.
        for (std::size_t i = 5; i + 1 < lines.size(); ++i) EXPECT_EQ(againLines[i], lines[i]) << name << " line " << i + 1;
    }
}

TEST(ReadReport, PointToPointLineWithoutConnectionPoint) {
    // Starting from pages that hold connection point 3 shows that a report without that line
    // clears the old value instead of leaving it in place.
    ReportPages pages = LiveRun();  // live pages with a point selected
    ASSERT_TRUE(ReadReportBytes("p.LNT", Golden("p2p_no_point.LNT"), pages).accepted);
    EXPECT_EQ(pages.line.connectionPoint, std::nullopt);
    EXPECT_EQ(pages.line.termination, (std::array<int, 3>{1, 1, 0}));
    EXPECT_EQ(pages.line.layer2Protocol, kProtocolPointToPoint);
    // Row 0 (M.S.N.) clears cell 0, row 13 (D.D.I.) restores it.
    EXPECT_EQ(pages.services.supplementary[0], (ServiceRow{true, {CellState::Pass, kSuffix}}));
    EXPECT_EQ(pages.bert.destination, "0897654321");
    EXPECT_EQ(pages.pageRunFlags, (std::array<bool, 4>{true, true, true, false}));
}

TEST(ReadReport, RefusesAChangedCharacterAndLeavesThePages) {
    std::string report = Golden("live_pmp.LNT");
    // The checksum line is left as it was, so the altered digit has to be caught there. The pages
    // start as the other run, which differs from this report in several fields, so a partial
    // restore would show in the final comparison.
    report[report.find("0891234567")] = '1';
    ReportPages pages = PointToPointRun();
    ReadOutcome r = ReadReportBytes("x.LNT", report, pages);
    EXPECT_FALSE(r.accepted);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->title, "File Validation Error");
    EXPECT_EQ(r.message->text, "Invalid File Validation !\r\nFile will not be loaded");
    EXPECT_EQ(pages, PointToPointRun());
}

TEST(ReadReport, AppendedLines) {
    ReportPages pages;
    // An extra empty line adds nothing to the checksum and is accepted; a line with text after the
    // Validation line is not.
    EXPECT_TRUE(ReadReportBytes("x.LNT", Golden("live_pmp.LNT") + "\r\n", pages).accepted);
    ReadOutcome r = ReadReportBytes("x.LNT", Golden("live_pmp.LNT") + "extra\r\n", pages);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.message->title, "File Validation Error");
}

TEST(ReadReport, ExtensionRule) {
    const std::string golden = Golden("live_pmp.LNT");
    // The bytes are a valid report in every case, so the path alone decides. Case does not matter,
    // the point is required, and the last extension counts.
    const std::pair<const char*, bool> cases[] = {
        {"/home/u/report.LNT", true}, {"/home/u/report.lnt", true}, {"report.Lnt", true},
        {"report.txt", false},        {"LNT", false},               {"report.LNT.bak", false},
    };
    for (const auto& [path, accepted] : cases) {
        ReportPages pages;
        ReadOutcome r = ReadReportBytes(path, golden, pages);
        EXPECT_EQ(r.accepted, accepted) << path;
        EXPECT_FALSE(r.message) << path;  // a wrong extension is refused silently
    }
}

TEST(ReadReport, VersionRule) {
    const std::string golden = Golden("live_pmp.LNT");
    // 2.1 passes although 2.01 does not, so the part after the point is not compared as a whole
    // number, where 1 would be below 2. 02.10 fails because a leading zero is not dropped.
    const std::pair<const char*, bool> cases[] = {
        {"2.01", false}, {"3.04", false}, {"2.02", true}, {"2.10", true}, {"2.1", true}, {"02.10", false},
    };
    for (const auto& [version, accepted] : cases) {
        ReportPages pages;
        ReadOutcome r = ReadReportBytes("x.LNT", WithLine(golden, 2, std::string("Version, ") + version), pages);
        EXPECT_EQ(r.accepted, accepted) << version;
        if (!accepted) {
            ASSERT_TRUE(r.message) << version;
            EXPECT_EQ(r.message->title, "File Version Error");
            EXPECT_EQ(r.message->text, std::string("Invalid File Version ") + version + "\r\nFile will not be loaded");
        }
    }
    ReportPages pages;
    ReadOutcome r = ReadReportBytes("x.LNT", WithLine(golden, 2, "Version, 204"), pages);
    EXPECT_FALSE(r.accepted);
    EXPECT_FALSE(r.message);  // a version without "." is refused silently
}

TEST(ReadReport, FileTypeRule) {
    const std::string golden = Golden("live_pmp.LNT");
    ReportPages pages;
    // Besides the live type, the handheld type is accepted. The checksum is valid in both calls,
    // so the second refusal comes from the type line.
    EXPECT_TRUE(ReadReportBytes("x.LNT", WithLine(golden, 1, "FileType, Lintor Handheld Test Report"), pages).accepted);
    ReadOutcome r = ReadReportBytes("x.LNT", WithLine(golden, 1, "FileType, Some Other Report"), pages);
    EXPECT_FALSE(r.accepted);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->title, "File Type Error");
    EXPECT_EQ(r.message->text, "Invalid File Type !\r\nFile will not be loaded");
}

TEST(ReadReport, NumbersWithOrWithoutBlanks) {
    // Each WithLine call takes the result of the one before and renews the checksum, so the four
    // changes add up to one valid report. The fields have no blanks around the numbers, unlike the
    // lines the writer makes.
    std::string report = WithLine(Golden("live_pmp.LNT"), 8, "Connection Point #,7,U-Bus");
    report = WithLine(report, 9, "Termination Points Fitted,0,1,1");
    report = WithLine(report, 67, "Bit Error Test User Time Slider,1439");
    report = WithLine(report, 84, "Page Run Flags,0,1,0,1");
    ReportPages pages;
    ASSERT_TRUE(ReadReportBytes("x.LNT", report, pages).accepted);
    EXPECT_EQ(pages.line.connectionPoint, 7);
    EXPECT_EQ(pages.line.busType, "U-Bus");
    EXPECT_EQ(pages.line.termination, (std::array<int, 3>{0, 1, 1}));
    EXPECT_EQ(pages.bert.userTimeSlider, 1439);
    EXPECT_EQ(pages.pageRunFlags, (std::array<bool, 4>{false, true, false, true}));
}

TEST(ReadReport, ValuesOutOfRangeNeverReachThePages) {
    const std::string golden = Golden("live_pmp.LNT");
    struct Case {
        std::size_t line;
        const char* text;
    };
    // Up to line 69 a refused value refuses the whole report: the pages stay as they were.
    ReportPages before = LiveRun();
    // Together with the accepted values above, the cases mark the edges: the slider takes 1439 but
    // neither 0 nor 1440, and a termination field takes 0 and 1 but not 2.
    for (const Case& c : {Case{8, "Connection Point #, 11 , S-Bus"}, Case{8, "Connection Point #, -1 , S-Bus"},
                          Case{9, "Termination Points Fitted,  1 , 2 , 0 "},
                          Case{67, "Bit Error Test User Time Slider,  0 "},
                          Case{67, "Bit Error Test User Time Slider,  1440 "}}) {
        // Each case starts from a fresh copy, so a value let through by one case cannot hide in
        // the next.
        ReportPages pages = before;
        const ReadOutcome outcome = ReadReportBytes("x.LNT", WithLine(golden, c.line, c.text), pages);
        EXPECT_FALSE(outcome.accepted) << c.text;
        EXPECT_TRUE(outcome.message) << c.text;
        EXPECT_EQ(pages, before) << c.text;
    }
    // From line 70 a list text that is no item is skipped and reading goes on.
    ReportPages pages;
    ASSERT_TRUE(ReadReportBytes("x.LNT", WithLine(golden, 69, "Bit Error Test Test Time, 2 Days"), pages).accepted);
    // The live report selects item 3 here; the unknown text leaves the default 0 of the fresh
    // pages, while the lines after it are still restored.
    EXPECT_EQ(pages.bert.combos[0].selected, 0);
    EXPECT_EQ(pages.bert.combos[1].selected, 1);
    EXPECT_EQ(pages.bert.destination, "0897654321");
}

TEST(ReadReport, ATruncatedReportLeavesThePagesAsTheyWere) {
    std::string golden = Golden("live_pmp.LNT");
    auto lines = SplitLines(golden);
    std::string body;
    // The first 20 lines get a checksum of their own, so validation passes and the refusal comes
    // from the missing lines. The title is therefore "File Error" and not "File Validation Error".
    for (int i = 0; i < 20; ++i) body += lines[i] + "\r\n";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", ReportChecksum(body));
    ReportPages pages;
    pages.line.b1Number = "live";
    const ReadOutcome outcome = ReadReportBytes("x.LNT", body + "Validation," + hex + "\r\n", pages);
    EXPECT_FALSE(outcome.accepted);
    ASSERT_TRUE(outcome.message);
    EXPECT_EQ(outcome.message->title, "File Error");
    // The expected pages are default ones with just the B1 number set, although the 20 lines held
    // a B1 number that could have been stored before the end was reached.
    EXPECT_EQ(pages, [] {
        ReportPages p;
        p.line.b1Number = "live";
        return p;
    }());
}

class ReportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lintor_report_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // Runs after a failed ASSERT too. Files made read-only can still be removed, because on POSIX
    // systems deleting depends on the folder's permissions and not on those of the file.
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ReportFiles, WriteThenReadOnDisk) {
    // The file name is written into the report, so it has to be the one in the golden file for the
    // bytes to match.
    const std::string path = (dir_ / "20240305__143007__234567.LNT").string();
    // WriteReport returns a message when it fails and nothing when it succeeds, hence EXPECT_FALSE
    // for a good write.
    EXPECT_FALSE(WriteReport(path, LiveRun(), {2024, 3, 5, 14, 30, 7, 0}));
    EXPECT_EQ(ReadFileBytes(path), Golden("live_pmp.LNT"));
    ReportPages pages;
    EXPECT_TRUE(ReadReport(path, pages).accepted);
    EXPECT_EQ(pages.line.b2b1, TimedOut("Error 102 : Recovery on timer expiry"));
    EXPECT_FALSE(ReadReport((dir_ / "missing.LNT").string(), pages).accepted);
}

TEST_F(ReportFiles, AFileThatCannotBeCreatedIsReported) {
    auto message = WriteReport((dir_ / "no_such_folder" / "x.LNT").string(), LiveRun(), {});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->title, "File Error");
    EXPECT_EQ(message->text, "Cannot write to File:\r\nNo such file or directory");
}

// What a failed write means is said only where it is the cause: the errors
// as the writer gets them, with and without a file already at the path.
TEST_F(ReportFiles, TheWriteErrorSaysWhatItMeans) {
    const std::string absent = (dir_ / "new.LNT").string();
    const std::string readOnly = (dir_ / "saved.LNT").string();
    const std::string writable = (dir_ / "open.LNT").string();
    // The three paths give the states that CannotWriteMessage has to tell apart: no file, a
    // read-only file and a writable file. They must be in place before the table is run, since the
    // same error leads to different texts: permission denied on the read-only file says it may
    // already exist, while beside a writable file or none it blames the folder.
    ASSERT_FALSE(WriteReport(readOnly, LiveRun(), {}));
    ASSERT_TRUE(MakeReadOnly(readOnly));
    ASSERT_FALSE(WriteReport(writable, LiveRun(), {}));
    const std::string folderText = ReadOnlyFolderText(dir_.string());
    const struct {
        const char* name;
        std::string path;
        std::errc error;
        std::string cause;  // the line after the system's text; "" for none
    } cases[] = {
        {"full disk, new file", absent, std::errc::no_space_on_device, kDiskFull},
        {"full disk, file there", readOnly, std::errc::no_space_on_device, kDiskFull},
        {"read-only file system", writable, std::errc::read_only_file_system, folderText},
        {"folder refuses a new file", absent, std::errc::permission_denied, folderText},
        {"folder refuses beside a writable file", writable, std::errc::permission_denied, folderText},
        {"read-only file there", readOnly, std::errc::permission_denied, kMayAlreadyExist},
        {"a folder in its place", dir_.string(), std::errc::is_a_directory, kMayAlreadyExist},
        {"input/output error", readOnly, std::errc::io_error, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::error_code error = std::make_error_code(c.error);
        const Message m = CannotWriteMessage(c.path, error);
        EXPECT_EQ(m.title, "File Error");
        // The system's text comes from the same error code, so the test does not depend on its
        // exact wording. With an empty cause there is no second line break either.
        EXPECT_EQ(m.text, "Cannot write to File:\r\n" + error.message() + (c.cause.empty() ? "" : "\r\n" + c.cause));
    }
}


TEST_F(ReportFiles, AFailedWriteLeavesTheEarlierReportWhole) {
    const std::string path = (dir_ / "a.LNT").string();
    ASSERT_FALSE(WriteReport(path, LiveRun(), {2024, 3, 5, 14, 30, 7, 0}));
    const auto earlier = ReadFileBytes(path);
    std::optional<Message> message;
    {
        // The limit is half the size of the report already there, so the write fails part-way. The
        // inner block ends the limit before the file is read back and written again.
        testing_files::FileSizeLimit full(earlier->size() / 2);  // the disk fills half-way
        message = WriteReport(path, ReportPages{}, {});
    }
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "Cannot write to File:\r\nFile too large") << "the file there is not the cause";
    EXPECT_EQ(ReadFileBytes(path), earlier);

    ASSERT_TRUE(MakeReadOnly(path));
    message = WriteReport(path, ReportPages{}, {});
    ASSERT_TRUE(message);
    // This time the file itself is the cause, so the text ends with the extra line that the size
    // limit did not produce.
    EXPECT_EQ(message->text, "Cannot write to File:\r\nPermission denied\r\nFile may already exist !");
    EXPECT_EQ(ReadFileBytes(path), earlier);
}

TEST_F(ReportFiles, WhatIsNoReportFileIsRefusedWithAMessagePromptly) {
    for (BadFile kind : testing_files::kAllBadFiles) {
        SCOPED_TRACE(testing_files::BadFileName(kind));
        const std::string path = (dir_ / (std::string(testing_files::BadFileName(kind)) + ".LNT")).string();
        // The file is made before the clock starts, so the time limit covers the read alone.
        testing_files::MakeBadFile(kind, path, kMaxTextFileSize);
        ReportPages pages;
        const auto start = std::chrono::steady_clock::now();
        const ReadOutcome outcome = ReadReport(path, pages);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
        EXPECT_FALSE(outcome.accepted);
        if (kind == BadFile::Empty) {
            EXPECT_FALSE(outcome.message);  // as a report without its FileType line
            continue;
        }
        ASSERT_TRUE(outcome.message);
        EXPECT_EQ(outcome.message->title, "File Error");
        // rfind with position 0 tests for a prefix without searching the rest of the text. What
        // follows depends on the kind of file and is printed if the check fails.
        EXPECT_EQ(outcome.message->text.rfind("Cannot read File:\r\n", 0), 0u) << outcome.message->text;
    }
}

TEST_F(ReportFiles, ALargestReadableFileOfLineFeedsTakesLittleMemoryAndTime) {
    const std::string path = (dir_ / "feeds.LNT").string();
    // The temporary stream closes at the end of the statement, so the whole file is written before
    // the read starts. Every byte is a line of its own, so a reader that kept a string for each
    // line would need many times the size of the file.
    std::ofstream(path, std::ios::binary) << std::string(kMaxTextFileSize, '\n');
    const auto start = std::chrono::steady_clock::now();
    const long long growth = testing_files::PeakMemoryGrowth([&] {
        ReportPages pages;
        (void)ReadReport(path, pages);
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLargestFilePromptly);
    // A negative growth would slip through the upper bound unnoticed, so it is ruled out first.
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, kFewMegabytes);
}

}  // namespace
}  // namespace lintor::report
