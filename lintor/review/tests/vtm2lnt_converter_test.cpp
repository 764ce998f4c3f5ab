// The conversion of a stored test's records into a report: scripted job-20
// records go through ConversionStep one per request, as the device link
// hands them out, and every report is read back by the report reader.
#include "lintor/review/vtm2lnt_converter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "devlink/devlink.h"
#include "common/text_input.h"
#include "lintor/pages/report.h"
#include "testing/fake_devlink/conversion_records.h"
#include "testing/files/file_size_limit.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;
using namespace conversion_records;

// Drives a converter as the message handler does: each request of the
// next record hands out the next scripted one.
class Conversion : public ::testing::Test {
protected:
    // The table tests call this again between their cases, so it has to reset what a run leaves
    // behind. A new member that a run changes needs its reset here too.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lintor_vtm2lnt_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        requested_ = false;
        calls_.clear();
        outcomes_.clear();
        trace_.clear();
        Defaults limits;
        limits.SBusLow = 30, limits.SBusHigh = 45, limits.LevelLow = -6, limits.LevelHigh = 3;
        CauseTextTable causes{};
        causes[16] = "Normal, call clearing";
        // Made here and not as a plain member, because it needs dir_ and because each case must
        // start without state from the one before.
        converter_ = std::make_unique<Vtm2LntConverter>(dll_, dir_.string());
        converter_->SetReferenceData(limits, causes);
        ConversionHooks& h = converter_->hooks;
        // Starting the conversion counts as the request for the first record; hooks.next asks for
        // the later ones. calls_ keeps the order of the outward actions, which the tests compare.
        h.convert = [this](const std::string& path) { calls_.push_back("convert " + path); requested_ = true; };
        h.next = [this] { requested_ = true; };
        h.discard = [this] { calls_.push_back("discard"); };
        h.clearStoredTest = [this](const std::string& entry) { calls_.push_back("clear " + entry); };
        h.makeReadOnly = [this](const std::string& path) { calls_.push_back("readonly " + path); };
        h.finished = [this](const ConversionOutcome& o) { outcomes_.push_back(o); };
        // A fixed clock makes the report name predictable: 20240131__09-05-03__Handheld.LNT.
        h.now = [] { return platform::LocalTime{2024, 1, 31, 9, 5, 3, 0}; };
        h.trace = [this](const std::string& text) { trace_ += text + "\n"; };
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Fills the record that the converter holds by reference, which stands for the device link
    // delivering a result.
    void Load(const Rec& rec) {
        dll_.PassA = rec.pass;
        dll_.ErrorCodeA = rec.code;
        // All strings are overwritten, and those the script leaves out become empty, so no value
        // of the previous record can slip into this one.
        for (std::size_t i = 0; i < dll_.Strings.size(); ++i)
            dll_.Strings[i] = i < rec.strings.size() ? rec.strings[i] : "";
        // One path serves both uses: the converter takes the uploaded file from PathBytes and a
        // line's label or block name from StringPath.
        dll_.StringPath = dll_.PathBytes = rec.path;
    }
    // The upload of `entry` answered, then the records as they are asked for.
    void Run(const std::vector<Rec>& records, const std::string& entry = "Test 01 used") {
        const std::string vtm = converter_->RequestUpload(entry);
        // The content is never parsed, since the records are scripted. The file exists so that the
        // tests can see whether the converter removed or kept it.
        std::ofstream(vtm) << "protocol";
        Load(Rec{PASS_OK, 0, {}, vtm});
        converter_->UploadAnswered();
        std::deque<Rec> script(records.begin(), records.end());
        // Ends when the converter stops asking or the script runs out. Records behind an end
        // record are therefore not delivered, and a script without one leaves the conversion
        // running.
        while (requested_ && !script.empty()) {
            requested_ = false;
            Load(script.front());
            script.pop_front();
            converter_->ConversionStep();
        }
        vtm_ = vtm;
    }
    // Reads the first outcome's report, checksum line included; at(0) throws when no conversion
    // has finished.
    std::vector<std::string> ReportLines() {
        auto bytes = ReadFileBytes(outcomes_.at(0).report);
        return bytes ? SplitLines(*bytes) : std::vector<std::string>{};
    }
    int ReportsInFolder() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) n += entry.path().extension() == ".LNT";
        return n;
    }
    // The pages come back even when the reader refuses the report, so a caller who cares has to
    // pass `accepted`.
    report::ReportPages ReadBack(bool* accepted = nullptr) {
        report::ReportPages pages;
        const bool ok = report::ReadReport(outcomes_.at(0).report, pages).accepted;
        if (accepted != nullptr) *accepted = ok;
        return pages;
    }

    fs::path dir_;
    // No library is loaded from this path: the binding is only there to build dll_, which serves
    // as a plain record that Load fills.
    DevLinkBinding binding_{"/nonexistent/libdevlink.so"};
    Test_Dll dll_{binding_};
    std::unique_ptr<Vtm2LntConverter> converter_;
    bool requested_ = false;
    std::vector<std::string> calls_;
    std::vector<ConversionOutcome> outcomes_;
    std::string trace_;
    std::string vtm_;
};

TEST_F(Conversion, ACompleteFileBecomesAReportThatReadsBackAndClearsTheHandheld) {
    Run(CompleteFile());
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].converted);
    EXPECT_FALSE(outcomes_[0].message);
    EXPECT_EQ(outcomes_[0].report, (dir_ / "20240131__09-05-03__Handheld.LNT").string());
    EXPECT_EQ(converter_->LastFile, outcomes_[0].report);
    EXPECT_FALSE(fs::exists(vtm_));
    // The order is part of the check: the handheld's entry is cleared last, when the report is
    // already in the folder.
    EXPECT_EQ(calls_, (std::vector<std::string>{"convert " + vtm_, "readonly " + outcomes_[0].report,
                                                "clear Test 01 used"}));
    const auto lines = ReportLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(report::kReportLineCount));
    EXPECT_EQ(lines[0], "FileName, 20240131__09-05-03__Handheld.LNT");
    EXPECT_EQ(lines[1], "FileType, Lintor Handheld Test Report");
    EXPECT_EQ(lines[2], "Version, 2.04");
    EXPECT_EQ(lines[9], "Termination Point Fitted, 0, 1, 0");
    // 40.2 lies between the limits 30 and 45, hence "Good". The [N] is the first letter of the
    // restriction that stands in braces at the end.
    EXPECT_EQ(lines[11], "Volts, 40.2V [N], Voltage Good {Indication only}; {Non-Restricted}");
    EXPECT_EQ(lines[15], "Layer 2 Protocol, Point to Multi Point; DSS1");
    EXPECT_EQ(lines[24], "");
    // The cause text holds a comma: quoted, so no later field shifts.
    EXPECT_EQ(lines[26], "Teleservices Telefax G2/3, Fail, \"Error 16 : Normal, call clearing\"");
    // There is no blank after the comma here, unlike in the bearer lines, because the verdict that
    // is cut off this row begins with a blank.
    EXPECT_EQ(lines[61], "Supplementary C.U.G.,Not Selected, ");
    // The converter writes no value for this row, whatever the record holds.
    EXPECT_EQ(lines[64], "Supplementary SubAddress Send, ");
    // The slider counts minutes, 60 for each hour, so 90 is a set time of one and a half hours.
    EXPECT_EQ(lines[67], "Bit Error Test User Time Slider, 90");
    EXPECT_EQ(lines[84], "Page Run Flags,  0 , 1 , 1 , 1 ");
    EXPECT_EQ(lines[85].substr(0, 11), "Validation,");

    bool accepted = false;
    const report::ReportPages pages = ReadBack(&accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(pages.line.b1Number, "0891234567");
    EXPECT_EQ(pages.line.connectionPoint, 1);
    EXPECT_EQ(pages.line.busType, "(S-Bus)");
    EXPECT_EQ(pages.line.termination, (std::array<int, 3>{0, 1, 0}));
    EXPECT_EQ(pages.line.layer1.state, report::CellState::Pass);
    EXPECT_EQ(pages.line.layer2Protocol, report::kProtocolMultipoint);
    EXPECT_EQ(pages.services.tele[1].cell.state, report::CellState::Fail);
    // The reader gives back the cause text without its quotes and adds its own help suffix.
    EXPECT_EQ(pages.services.tele[1].cell.tag, std::string("Error 16 : Normal, call clearing") + report::kHelpSuffix);
    EXPECT_TRUE(pages.services.tele[2].checked);
    EXPECT_FALSE(pages.services.supplementary[22].checked);  // C.U.G. not selected
    EXPECT_EQ(pages.bert.userTimeSlider, 90);
    EXPECT_EQ(pages.bert.g821[0], "3");
    EXPECT_EQ(pages.bert.g821[6], "3%");
    EXPECT_EQ(pages.pageRunFlags, (std::array<bool, 4>{false, true, true, true}));
}

// The Part's edge cases: a change to the complete file's records, what the
// report then holds at a line, and it still reads back.
TEST_F(Conversion, EdgeCasesReadBack) {
    // With `readsBack` false the test ends before the line check, so `line` and `text` are not
    // used.
    struct Case {
        const char* name;
        std::function<void(std::vector<Rec>&)> change;
        std::size_t line;  // 1-based
        std::string text;
        bool readsBack = true;
    };
    // Finds a record by its path and throws when there is none, so that a case cannot quietly
    // change nothing. The reference ends with the next insertion or removal in the vector.
    auto at = [](std::vector<Rec>& r, const std::string& path) -> Rec& {
        for (Rec& x : r)
            if (x.path == path) return x;
        throw std::runtime_error(path);
    };
    // Several cases address records by position, so they depend on the order in CompleteFile: the
    // three bit error blocks stand just before the end record, at size() - 4 to size() - 2. The
    // expected line numbers count from 1, as in the report.
    const std::vector<Case> cases{
        {"values with a gap keep their comma",
         [&](auto& r) { at(r, "B2 Number").strings[0] = "a", at(r, "B2 Number").strings[2] = "c"; }, 7,
         "B2 Number, a, , c"},
        {"empty values at the end are dropped",
         [&](auto& r) { at(r, "B2 Number").strings[0] = "a", at(r, "B2 Number").strings[1] = "b"; }, 7,
         "B2 Number, a, b"},
        {"a U-interface line switches the volts line",
         [&](auto& r) { at(r, "Connection Point #").strings[1] = "(U-Bus)"; }, 12, "Volts, 40.2V , {Indication only}"},
        {"a voltage below the limit", [&](auto& r) { at(r, "Layer1()").strings[0] = "20.0V"; }, 12,
         "Volts, 20.0V [N], Voltage Low {Indication only}; {Non-Restricted}"},
        {"layer 1 not in the file is written untested",
         [&](auto& r) { at(r, "Layer1()") = Result(DVLC_LAYER1, PASS_FAILED_WITH_CODE, RESULT_NOT_TESTED, {}); }, 13,
         "Layer 1, {Not Tested}, "},
        {"layer 2 not in the file is written untested",
         [&](auto& r) { at(r, "Layer2()") = Result(DVLC_LAYER2, PASS_FAILED_WITH_CODE, RESULT_NOT_TESTED, {}); }, 15,
         "Layer 2, {Not Tested}, "},
        {"a not-selected bearer", [&](auto& r) { r[11] = Result(DVLC_SERVICE, 2, RESULT_NOT_TESTED, {"0"}); }, 20,
         "Bearer Speech, Not Selected, "},
        {"a failed telephony test keeps its own suffix",
         [&](auto& r) { r[16] = Result(DVLC_SERVICE, 2, 16, {"5"}); }, 26,
         "Teleservices Telephony, Fail, \"Error 16 : Normal, call clearing\""},
        {"a record that goes back a line is dropped",
         [&](auto& r) { r.insert(r.begin() + 9, Line(6, "B1 Number", {"999"})); }, 6, "B1 Number, 0891234567"},
        {"a bit error block out of order writes nothing; the next one counts on",
         [&](auto& r) {
             // Index of the first bit error block; the end record behind the three blocks makes
             // the distance 4.
             const std::size_t first = r.size() - 4;
             r[first].path = "BERT( ):2";  // first block, wrong number: dropped
             // Behind the misnumbered block comes a correct second one. The converter counts the
             // dropped block as well, so it expects number 2 here and accepts it.
             r.insert(r.begin() + static_cast<long>(first + 1),
                      Result(DVLC_BERT, PASS_OK, 0, {"0891234567"}, "BERT( ):2"));
             // The insertion moved the original second block to first + 2.
             r.erase(r.begin() + static_cast<long>(first + 2));  // the old block 2
         },
         // The dropped block leaves its lines out: the report would not read
         // back, so it counts as failed and the stored test stays.
         0, "", false},
        {"no bit error block in the file",
         [&](auto& r) {
             // For k = 1 to 3 the index is size() - 4 to size() - 2. The name has to end in the
             // block's number, or the converter would drop the record instead of writing default
             // values.
             for (int k = 1; k <= 3; ++k)
                 r[r.size() - 5 + k] = Result(DVLC_BERT, 2, RESULT_NOT_TESTED, {},
                                              "BERT(not availible):" + std::to_string(k));
         },
         68, "Bit Error Test User Time Slider, 30"},
        {"a continuous bit error test (set time 00:00)",
         [&](auto& r) { r[r.size() - 4].strings[2] = "00:00"; }, 70, "Bit Error Test Test Time, Continuous"},
        {"a set time of 24:00 keeps its text beside the slider's top end",
         [&](auto& r) { r[r.size() - 4].strings[2] = "24:00"; }, 68, "Bit Error Test User Time Slider, 1439"},
        {"a set time of 255:255", [&](auto& r) { r[r.size() - 4].strings[2] = "255:255"; }, 69,
         "Bit Error Test User Time, 255:255"},
        {"a channel the page has no choice for",
         [&](auto& r) { r[r.size() - 4].strings[3] = "<unknown>"; }, 71, "Bit Error Test Outgoing Channel, B1"},
        {"no B1 number", [&](auto& r) { at(r, "B1 Number").strings[0].clear(); }, 6, "B1 Number, "},
        {"no speech number", [&](auto& r) { at(r, "Speech Number").strings[0].clear(); }, 8, "Speech Number, "},
        {"D.D.I. on a P-MP line is not selected", [](auto&) {}, 51, "Supplementary D.DI.,Not Selected, "},
        {"M.S.N. on a P-P line is not selected",
         [&](auto& r) { at(r, "Layer2()").strings[0] = "TE  P_P DSS1"; }, 38, "Supplementary M.S.N.,Not Selected, "},
        {"no access block: no connection-point lines",
         [&](auto& r) { r.erase(r.begin() + 6, r.begin() + 8); }, 9, "Termination Points Fitted,  0 , 0 , 0 "},
        {"no date block", [&](auto& r) { r.erase(r.begin() + 1, r.begin() + 3); }, 4, "Date,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest runs SetUp and TearDown once for the whole test, so the loop calls them itself to
        // give each case an empty folder and a new converter.
        TearDown();
        SetUp();
        auto records = CompleteFile();
        c.change(records);
        Run(records);
        ASSERT_EQ(outcomes_.size(), 1u);
        EXPECT_EQ(outcomes_[0].converted, c.readsBack);
        // The uploaded file goes only when its report was written; otherwise it must stay for
        // another attempt.
        EXPECT_EQ(fs::exists(vtm_), !c.readsBack);
        if (!c.readsBack) {
            EXPECT_EQ(ReportsInFolder(), 0) << "a report that would not read back is not written";
            continue;
        }
        const auto lines = ReportLines();
        // An ASSERT, because indexing a report that is too short would read past the end of the
        // list.
        ASSERT_GE(lines.size(), c.line);
        EXPECT_EQ(lines[c.line - 1], c.text);
        bool accepted = false;
        ReadBack(&accepted);
        EXPECT_EQ(accepted, c.readsBack);
    }
}

TEST_F(Conversion, LabelledLineSkippingAheadWritesEmptyLines) {
    auto records = CompleteFile();
    records.erase(records.begin() + 7, records.end());  // up to line 9
    // The next line to be written is 10 at this point, so a jump to 12 fills two lines, 10 and 11,
    // before "Far" lands on its own.
    records.push_back(Line(12, "Far", {"x"}));
    records.push_back(End());
    Run(records);
    EXPECT_NE(trace_.find("9:Connection Point #, 1, (S-Bus)\n10:\n11:\n12:Far, x\n"), std::string::npos) << trace_;
    // Lines 13 on never came: such a report would not read back and is not written.
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_FALSE(outcomes_[0].converted);
    EXPECT_EQ(ReportsInFolder(), 0);
}

// Checks both sides of each table's end: 16 is the last service name and 17 falls back to its
// number, 25 is the last supplementary name and 26 falls back. A number without a minus sign gets
// a blank in its place, as in "[ 17]".
TEST(ConverterNames, ServicesSupplementariesAndTheReportName) {
    EXPECT_EQ(ServiceName(0), "Bearer Speech");
    EXPECT_EQ(ServiceName(13), "Tele. 7kHz");
    EXPECT_EQ(ServiceName(16), "Teleservices User spec.");
    EXPECT_EQ(ServiceName(17), "Teleservices [ 17]");
    EXPECT_EQ(SupplementaryName(25), "C.U.G.");
    EXPECT_EQ(SupplementaryName(103), "SubAddress Received");
    EXPECT_EQ(SupplementaryName(26), "[ 26]");
    EXPECT_EQ(SupplementaryName(-1), "[-1]");
    EXPECT_EQ(HandheldReportName({2024, 1, 31, 9, 5, 3, 0}), "20240131__09-05-03__Handheld.LNT");
    // The entry's text cannot name another folder.
    EXPECT_EQ(StoredTestPath("/r", "../../etc/x used"), "/r/.._.._etc_x used.VTM");
    EXPECT_EQ(StoredTestPath("/r", "Test 01 used"), "/r/Test 01 used.VTM");
}

// The clock stands still, so both conversions ask for the same name and the second has to step
// aside with "_2". Using one converter twice also shows that the counters and lines start afresh.
TEST_F(Conversion, TwoConversionsInOneSecondGetDistinctNames) {
    Run(CompleteFile());
    Run(CompleteFile());
    ASSERT_EQ(outcomes_.size(), 2u);
    EXPECT_EQ(outcomes_[1].report, (dir_ / "20240131__09-05-03__Handheld_2.LNT").string());
    EXPECT_TRUE(fs::exists(outcomes_[0].report));
}

// Each way a conversion can fail keeps the .VTM and the handheld's record,
// leaves no report in the results folder and tells the user.
TEST_F(Conversion, FailuresKeepTheStoredTest) {
    // `discarded` tells whether the converter has to end the library's job itself. It does so only
    // for an unsupported PassA; in the other cases an end record has already closed the job.
    struct Case {
        const char* name;
        std::vector<Rec> records;
        bool discarded;
    };
    // The first and the last script report a cause before they end. That cause only marks the
    // conversion as failed and the records go on, so the last script fails although its end record
    // says complete.
    const std::vector<Case> cases{
        {"a refused start", {Rec{PASS_CONVERSION_STATE, 0x10414, {}, ""}, End(CONVERSION_NOT_RUNNING)}, false},
        {"end code 2", {Start(3), Line(4, "Date", {"x"}), End(CONVERSION_NOT_RUNNING)}, false},
        {"an unsupported PassA", {Start(3), Rec{7, 0, {}, ""}}, true},
        {"no configuration block",
         {Start(3), Line(4, "Date", {"x"}), Result(DVLC_SERVICE, PASS_CONVERSION_STATE, 0x20404, {}), End()},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        calls_.clear();
        Run(c.records);
        ASSERT_EQ(outcomes_.size(), 1u);
        EXPECT_FALSE(outcomes_[0].converted);
        EXPECT_TRUE(outcomes_[0].message);
        EXPECT_TRUE(fs::exists(vtm_));
        EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "clear Test 01 used"), 0);
        EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "discard"), c.discarded ? 1 : 0);
        EXPECT_TRUE(outcomes_[0].report.empty());
        EXPECT_EQ(ReportsInFolder(), 0) << "no unsealed report is left behind";
        EXPECT_FALSE(converter_->Running());
    }
}

TEST_F(Conversion, AWriteThatFailsKeepsTheStoredTest) {
    // A missing results folder.
    {
        const std::string vtm = (dir_ / "kept.VTM").string();
        std::ofstream(vtm) << "protocol";
        Vtm2LntConverter gone(dll_, (dir_ / "missing").string());
        // With the hooks copied, this second converter reports into the same outcomes_ and calls_.
        gone.hooks = converter_->hooks;
        // The file lies in dir_ and not where RequestUpload would put it. The converter takes the
        // path from the answer, so only the report meets the missing folder.
        Load(Rec{PASS_OK, 0, {}, vtm});
        gone.RequestUpload("Test 01 used");
        gone.UploadAnswered();
        for (const Rec& r : CompleteFile()) {
            Load(r);
            gone.ConversionStep();
        }
        ASSERT_EQ(outcomes_.size(), 1u);
        EXPECT_FALSE(outcomes_[0].converted);
        ASSERT_TRUE(outcomes_[0].message);
        // This message comes from the writer and not from the reading back: the report was
        // complete and failed only on its way to the disk.
        EXPECT_NE(outcomes_[0].message->find("Cannot write to File"), std::string::npos);
        EXPECT_TRUE(fs::exists(vtm));
    }
    // A full disk.
    outcomes_.clear();
    // The first part used the same lists, and the checks below look at the second part alone.
    calls_.clear();
    const std::string vtm = converter_->RequestUpload("Test 02 used");
    std::ofstream(vtm) << "protocol";
    Load(Rec{PASS_OK, 0, {}, vtm});
    converter_->UploadAnswered();
    {
        // The limit of 512 bytes is smaller than a complete report, so writing breaks off partway.
        // The inner block keeps the limit to the conversion.
        testing_files::FileSizeLimit full(512);
        for (const Rec& r : CompleteFile()) {
            Load(r);
            converter_->ConversionStep();
        }
    }
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_FALSE(outcomes_[0].converted);
    EXPECT_TRUE(fs::exists(vtm));
    EXPECT_EQ(ReportsInFolder(), 0) << "no half-written report";
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "clear Test 02 used"), 0);
}

TEST_F(Conversion, ANewSessionAbandonsAnUnfinishedConversion) {
    auto records = CompleteFile();
    // Ten records without an end record: Run stops with a request still open and the converter
    // still waiting.
    records.resize(10);  // the records stop coming: the link went away
    Run(records);
    EXPECT_TRUE(converter_->Busy());
    converter_->Abandon();
    EXPECT_FALSE(converter_->Busy());
    // Abandoning is silent: the user gets no outcome, and the uploaded file and the handheld's
    // entry stay.
    EXPECT_TRUE(outcomes_.empty());
    EXPECT_TRUE(fs::exists(vtm_));
    for (const std::string& call : calls_) EXPECT_NE(call.substr(0, 5), "clear");
    Run(CompleteFile());  // the next upload converts
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].converted);
}

TEST_F(Conversion, OnlyASavedUploadIsConvertedAndOnlyTheAskedEntryCleared) {
    // A failed upload: the user is told, nothing converts.
    converter_->RequestUpload("Test 01 used");
    // The upload was asked for, so its failure has to be told. The same answer without a request
    // would only be traced.
    Load(Rec{PASS_FAILED, 0, {}, ""});
    converter_->UploadAnswered();
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].message);
    EXPECT_TRUE(calls_.empty());
    // An unasked upload converts but clears nothing.
    outcomes_.clear();
    const std::string vtm = (dir_ / "unasked.VTM").string();
    std::ofstream(vtm) << "protocol";
    Load(Rec{PASS_OK, 0, {}, vtm});
    // The first answer already used up the remembered entry, so this one counts as unasked even
    // though a request was made earlier in the test.
    converter_->UploadAnswered();
    for (const Rec& r : CompleteFile()) {
        Load(r);
        converter_->ConversionStep();
    }
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_TRUE(outcomes_[0].converted);
    for (const std::string& call : calls_) EXPECT_NE(call.substr(0, 5), "clear");
}

}  // namespace
}  // namespace lintor
