#pragma once
// Turning a test stored in the handheld into a test report. The handheld's
// record is uploaded into a measurement-protocol file (.VTM); the device
// link's replay converter hands its content back as job-20 records, one per
// request, and this module writes a report line or a group of lines for
// each. The lines are kept in memory and handed to the report module, which
// seals and writes them in one piece at the end: only a conversion that
// ended whole and reads back valid leaves a report, lets the .VTM go and has
// the handheld's record cleared.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/defaults.h"
#include "lintor/session/record_copy.h"
#include "lintor/session/reference_tables.h"
#include "platform/clock.h"

namespace lintor {

// Record kinds of a conversion record (StringI).
inline constexpr int kConversionHeader = 0;
inline constexpr int kConversionLine = 1;
inline constexpr int kConversionResult = 2;

inline constexpr const char* kHandheldReportEnding = "Handheld.LNT";
inline constexpr const char* kStoredTestExtension = ".VTM";
inline constexpr const char* kConversionTitle = "Stored Test";

// The stored test's file in the results folder for a handheld list entry.
// The entry is the tester's own text: a "/" in it would name another folder,
// so it becomes "_" here (the entry itself goes to the tester unchanged).
std::string StoredTestPath(const std::string& resultsFolder, const std::string& entry);

// The report name of a conversion at `now`: "yyyymmdd__hh-mm-ss__Handheld.LNT".
std::string HandheldReportName(const platform::LocalTime& now);

// Report labels of the converter's service and supplementary-service numbers.
std::string ServiceName(int n);
std::string SupplementaryName(int n);

struct ConversionOutcome {
    bool converted = false;            // written whole, read back valid, .VTM deleted
    std::string report;                // the report's path ("" when none was written)
    std::optional<std::string> message;  // what the user is told when it failed
};

struct ConversionHooks {
    std::function<void(const std::string& path)> convert;  // ConvertVtm2Lnt
    std::function<void()> next;                            // DoConvertVtm2Lnt(1, 0)
    std::function<void()> discard;                         // DoConvertVtm2Lnt(2, 0)
    std::function<void(const std::string& entry)> clearStoredTest;  // ClearTR
    std::function<void(const std::string& path)> makeReadOnly;
    std::function<void(const ConversionOutcome&)> finished;
    std::function<platform::LocalTime()> now;
    std::function<void(const std::string& text)> trace;  // TraceLine's receiver, if any
};

class Vtm2LntConverter {
public:
    Vtm2LntConverter(Test_Dll& record, std::string resultsFolder);

    void SetReferenceData(const Defaults& limits, const CauseTextTable& causes);
    void SetResultsFolder(std::string folder) { resultsFolder_ = std::move(folder); }

    // The user asked for the upload of `entry`: the .VTM path to hand to
    // UploadTR. Only this entry is cleared after its conversion.
    std::string RequestUpload(const std::string& entry);
    // Job 13: starts the conversion of the uploaded file when the upload
    // was asked for and succeeded; otherwise the user is told and the
    // handheld keeps its record.
    void UploadAnswered();

    void BeginConversion(const std::string& path);
    // Handles the record copy of one job-20 record.
    void ConversionStep();
    void WriteReportLine(int& lineNumber, const std::string& text, const std::string& suffix);
    void WriteConvertedResult(int type, const std::string& suffix);
    void FinishConversion();
    void TraceLine(const std::string& text);

    bool Running() const { return running_; }
    // An upload was asked for and not answered yet, or a conversion runs.
    bool Busy() const { return askedEntry_.has_value() || running_; }
    // The asked upload will not be waited for (the dialog closed): a late
    // answer is then converted but clears nothing.
    void ForgetUpload() { askedEntry_.reset(); }
    // A new session ends the device link's job: an unfinished conversion is
    // dropped without a report, the uploaded file and the handheld's record stay.
    void Abandon();
    const std::string& ConvertedReport() const { return convertedReport_; }
    std::string LastFile;

    ConversionHooks hooks;

private:
    std::string Suffix() const;
    void WriteLabelledLine(int lineNumber, const std::string& suffix);
    void WriteHeader(const std::string& suffix);
    void WriteLayer1(const std::string& suffix);
    void WriteLayer2(const std::string& suffix);
    void WriteService(const std::string& suffix);
    void WriteSupplementary(const std::string& suffix);
    void WriteBert(const std::string& suffix);
    void WriteNext(const std::string& text, const std::string& suffix = "");
    std::string RecordDump() const;
    void Tell(const std::string& message);

    Test_Dll& r_;
    std::string resultsFolder_;
    Defaults limits_;
    CauseTextTable causes_;

    std::optional<std::string> askedEntry_;  // the entry of the asked upload
    std::optional<std::string> convertingEntry_;
    bool running_ = false;
    std::string uploadedFile_;
    std::string convertedReport_;
    std::vector<std::string> lines_;
    int reportLineNumber_ = 1;
    int serviceCount_ = 0, supplementaryCount_ = 0, bertCount_ = 0;
    bool conversionFailed_ = false;
    bool uInterface_ = false;  // the converted test's line, not the live one
    std::string protocol_;     // the converted test's layer 2 protocol caption
    std::string bertFailure_;  // a failed bit error test's cause, for its Errors line
};

}  // namespace lintor
