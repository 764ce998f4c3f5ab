/*
 * Turns the result records of an uploaded stored test into the lines of a text report.
 * UploadAnswered starts a conversion; ConversionStep then handles one record per call and asks for
 * the next through hooks.next, until an end record leads to FinishConversion. The record r_ is
 * shared with the device link, so it must be filled before each step. The writers collect their
 * text in lines_ through WriteReportLine, which keeps the line numbers in step. A report reaches
 * the results folder only after it has been read back from memory, and only then are the uploaded
 * file and the handheld's entry given up.
 */
#include "lintor/review/vtm2lnt_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "devlink/devlink.h"
#include "common/text_input.h"
#include "lintor/runs/report_name.h"
#include "lintor/pages/report.h"

namespace lintor {

namespace {

// Serves as text and as marker: Suffix returns it, and CutForNotSelected recognises a service that
// was not selected by its first 13 characters.
constexpr const char* kNotSelectedSuffix = "Not Selected, ";
constexpr std::size_t kNotSelectedPrefixLength = 13;  // "Not Selected,"
constexpr std::size_t kNotSelectedCut = 6;            // ", Fail, " or " Fail," loses its verdict
// Compared with the record's label exactly, so it must match the device link's wording letter for
// letter.
constexpr const char* kTerminationLabel = "Termination Point Fitted";
// A converted test counts pages 1 to 3 as run.
constexpr std::array<bool, report::kPageRunFlagCount> kConvertedPageRunFlags{false, true, true, true};
constexpr const char* kUBusMark = "U-BUS";
constexpr int kConnectionPointLine = 9;
constexpr int kFirstTeleservice = 5;
constexpr int kFirstSupplementaryExtra = 100;  // 100..103: numbers and sub-addresses
constexpr const char* kSubAddressSendCode = "102";
constexpr int kBertBlockCount = 3;
constexpr int kMinutesPerHour = 60;
// Zero-based places of StringI and StringJ, which say what kind of record this is and which line
// or result it carries.
constexpr std::size_t kStringI = 8, kStringJ = 9;

constexpr const char* kUploadFailedText = "The stored test could not be uploaded from Lintor.\r\nIt stays stored in Lintor.";
constexpr const char* kConversionFailedText =
    "The stored test could not be converted into a report.\r\nIt stays stored in Lintor.";
constexpr const char* kStaysText = "\r\nThe stored test stays in Lintor.";

// The service number is the index, so the order is fixed. Number 5, the first teleservice, also
// decides where WriteService puts a blank line.
constexpr const char* kServiceNames[] = {
    "Bearer Speech",          "Bearer Data",           "Bearer 3.1kHz",           "Bearer 7.0kHz",
    "Bearer UDI-TA",          "Teleservices Telephony", "Teleservices Telefax G2/3", "Teleservices Telefax G4",
    "Teleservices Mixed Mode", "Teleservices Teletex",  "Teleservices Videotex",   "Teleservices Telex",
    "Teleservices OSI",       "Tele. 7kHz",            "Teleservices Videotel.1", "Teleservices Videotel.2",
    "Teleservices User spec."};
// Indexed by the supplementary service number, 0 to 25. The reserved entry at 13 has to stay, or
// the names behind it would move to wrong numbers.
constexpr const char* kSupplementaryNames[] = {
    "Network C.L.I.P.",  "USER C.L.I.R.",        "M.S.N.",           "SubAddress",
    "Terminal Portability", "Call Hold",         "C.O.L.P.",         "C.O.L.R.",
    "Malicious Call ID.", "Call Forward Busy",   "Call Forward No Reply", "Call Forward Unconditional",
    "Advice of Charge",  "reserved",             "Call Waiting",     "Call Deflection",
    "D.DI.",             "C.C.B.S.",             "C.C.B.S-T",        "C.C.N.R",
    "C.C.N.R-T",         "3rd Party",            "E.C.T",            "U.U.S.",
    "Call Barring",      "C.U.G."};
constexpr const char* kSupplementaryExtraNames[] = {"MSN/DDI Dial number", "MSN/DDI Received", "SubAddress Send",
                                                    "SubAddress Received"};

// The bit error test's lines, by block.
constexpr const char* kSliderLabel = "Bit Error Test User Time Slider,";
constexpr const char* kUserTimeLabel = "Bit Error Test User Time, ";
constexpr const char* kTestTimeLabel = "Bit Error Test Test Time, ";
constexpr const char* kChannelLabel = "Bit Error Test Outgoing Channel, ";
constexpr const char* kBearerLabel = "Bit Error Test Bearer, ";
constexpr const char* kPatternLabel = "Bit Error Test Pattern, ";
constexpr const char* kLoopsLabel = "Bit Error Test Loops, ";
constexpr const char* kUserPatternLabel = "User Bit Pattern, ";
constexpr const char* kDestinationLabel = "Bit Error Test Destination Number, ";
// The order follows the strings of the third bit error block: label k takes Strings[k], except for
// the time at 1, which gets a fixed text.
constexpr const char* kG821Labels[report::kG821Count] = {
    "G821 Results Errors, ",          "G821 Results Time, ",
    "G821 Results Bit Error Rate, ",  "G821 Results Unaviable Time, ",
    "G821 Results Errored Seconds, ", "G821 Results Severely Errored Seconds, ",
    "G821 Results Degraded Minutes, "};
// These values index the page's combos, so their order has to match the order of the choices
// there.
enum BertCombo { kTestTimeCombo, kChannelCombo, kBearerCombo, kPatternCombo, kLoopsCombo };

constexpr int kReservedSupplementary = 13;
// The supplementary services whose report rows share one cell of the page.
constexpr int kMsnService = 2;
constexpr int kDdiService = 16;
constexpr const char* kContinuousChoice = "Continuous";
constexpr const char* kNoTerminationInfoLine = "Termination Points Fitted,  0 , 0 , 0 ";

// A line the records skipped. The date and time lines keep their label and an
// empty value, since the report reader takes a value from them.
std::string GapLine(int lineNumber) {
    // The comma behind the label gives the reader a field to take, even though it is empty.
    constexpr int kDateLine = 4, kTimeLine = 5;
    if (lineNumber == kDateLine) return "Date,";
    if (lineNumber == kTimeLine) return "Time,";
    return "";
}

// Rounds to the nearest whole number instead of cutting off the fraction.
int Whole(const std::string& text) { return static_cast<int>(std::lround(LeadingNumber(text))); }

std::string Bracketed(int n) { return "[" + SignedText(n) + "]"; }

bool ContainsNoCase(const std::string& text, const std::string& part) {
    return ToUpperAscii(text).find(ToUpperAscii(part)) != std::string::npos;
}

// Relies on `selected` being a valid index, since it is used unchecked; the callers pass freshly
// built pages.
std::string DefaultChoice(const report::BertPage& page, BertCombo combo) {
    const report::ComboChoice& c = page.combos[combo];
    return c.items[static_cast<std::size_t>(c.selected)];
}

// A value the page's choice holds, else the page's default: the reader
// would keep whatever choice the page showed before.
std::string ChoiceOrDefault(BertCombo combo, const std::string& value) {
    // A freshly built page supplies both the permitted choices and the default. The channel
    // "<unknown>" is not among them and becomes "B1".
    const report::BertPage page;
    const auto& items = page.combos[combo].items;
    return std::find(items.begin(), items.end(), value) != items.end() ? value : DefaultChoice(page, combo);
}

// The minutes of a set time "h:m" (either part any number of digits).
int SetTimeMinutes(const std::string& time) {
    // "01:30" gives 60 * 1 + 30 = 90 and "24:00" gives 1440; nothing is capped here. Without a
    // colon the whole text counts as hours.
    const std::size_t colon = time.find(':');
    const int hours = Whole(time.substr(0, colon));
    const int minutes = colon == std::string::npos ? 0 : Whole(time.substr(colon + 1));
    return kMinutesPerHour * hours + minutes;
}

// The last word of a text: trailing blanks skipped, back to the blank before
// it; the whole text when there is none or it is the first character.
std::string LastWord(const std::string& text) {
    // In "TE  P_P DSS1" the last character is at 11 and the blank before the word at 7, so four
    // characters from 8 on are returned: "DSS1". A text of blanks only comes back unchanged.
    std::size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos) return text;
    std::size_t blank = text.rfind(' ', end);
    if (blank == std::string::npos || blank == 0) return text;
    return text.substr(blank + 1, end - blank);
}

}  // namespace

std::string StoredTestPath(const std::string& resultsFolder, const std::string& entry) {
    std::string name = entry;
    // A slash would make the entry name subfolders, and a leading one would make the path library
    // drop the results folder altogether. With underscores the entry stays a single file name.
    for (char& c : name)
        if (c == '/') c = '_';
    return (std::filesystem::path(resultsFolder) / (name + kStoredTestExtension)).string();
}

std::string HandheldReportName(const platform::LocalTime& now) { return ReportStamp(now) + kHandheldReportEnding; }

std::string ServiceName(int n) {
    if (n >= 0 && n < static_cast<int>(std::size(kServiceNames))) return kServiceNames[n];
    return "Teleservices " + Bracketed(n);
}

// Two ranges have names: 0 to 25 and 100 to 103. Any other number, negative ones included, is
// shown in brackets.
std::string SupplementaryName(int n) {
    if (n >= 0 && n < static_cast<int>(std::size(kSupplementaryNames))) return kSupplementaryNames[n];
    const int extra = n - kFirstSupplementaryExtra;
    if (extra >= 0 && extra < static_cast<int>(std::size(kSupplementaryExtraNames)))
        return kSupplementaryExtraNames[extra];
    return Bracketed(n);
}

// The record is kept by reference and read anew at each step, so it has to outlive the converter.
Vtm2LntConverter::Vtm2LntConverter(Test_Dll& record, std::string resultsFolder)
    : r_(record), resultsFolder_(std::move(resultsFolder)) {}

// Needed before the first conversion: WriteLayer1 judges voltage and level by the limits, and
// Suffix takes the wording of a failure from the causes.
void Vtm2LntConverter::SetReferenceData(const Defaults& limits, const CauseTextTable& causes) {
    limits_ = limits;
    causes_ = causes;
}

// Remembers the entry so that UploadAnswered can tell an asked upload from an unasked one and
// knows what to clear later. A second request replaces the first.
std::string Vtm2LntConverter::RequestUpload(const std::string& entry) {
    askedEntry_ = entry;
    return StoredTestPath(resultsFolder_, entry);
}

void Vtm2LntConverter::UploadAnswered() {
    // The entry is taken out whatever the answer says, so one request covers one answer and a
    // later unasked file cannot clear this entry.
    const std::optional<std::string> entry = std::exchange(askedEntry_, std::nullopt);
    if (running_) {
        TraceLine("ERROR: upload answer during a conversion (ignored)");
        return;
    }
    // Only a saved file can be converted; anything else leaves the record in the handheld.
    if (r_.PassA != PASS_OK) {
        if (entry)
            Tell(kUploadFailedText);
        else
            TraceLine("ERROR: unasked upload answer (ignored)");
        return;
    }
    convertingEntry_ = entry;  // an unasked upload clears nothing
    BeginConversion(r_.PathBytes);
}

// Sets back all state of the previous conversion, because one converter handles many. The report's
// name is chosen now and not at the end, since the header's first line contains it.
void Vtm2LntConverter::BeginConversion(const std::string& path) {
    uploadedFile_ = TrimBlanks(path);
    const platform::LocalTime now = hooks.now ? hooks.now() : platform::LocalTime{};
    convertedReport_ = FreeReportPath(resultsFolder_, HandheldReportName(now));
    LastFile = convertedReport_;
    serviceCount_ = supplementaryCount_ = bertCount_ = 0;
    conversionFailed_ = false;
    uInterface_ = false;
    protocol_.clear();
    bertFailure_.clear();
    reportLineNumber_ = 1;
    lines_.clear();
    // Set before the hook is called, because ConversionStep ignores records while it is false and
    // the hook may deliver the first one directly.
    running_ = true;
    if (hooks.convert) hooks.convert(uploadedFile_);
}

std::string Vtm2LntConverter::Suffix() const {
    // Must come before the general failure check: a test that was not run carries the same PassA
    // as a failed one and differs only in the error code.
    if (r_.PassA == PASS_FAILED_WITH_CODE && r_.ErrorCodeA == RESULT_NOT_TESTED) return kNotSelectedSuffix;
    // The text passes through ReportField because a cause may contain a comma, as in "Error 16 :
    // Normal, call clearing", and has to stay one field.
    if (r_.PassA == PASS_FAILED || r_.PassA == PASS_FAILED_WITH_CODE)
        return report::ReportField(ResultErrorText(r_.PassA, r_.ErrorCodeA, causes_));
    return "";
}

// Handles exactly one record. The two end codes and an unsupported PassA finish the conversion and
// return without asking for more; all other records end in hooks.next.
void Vtm2LntConverter::ConversionStep() {
    if (!running_) {
        TraceLine("ERROR: conversion record without a conversion (ignored)");
        return;
    }
    const std::string suffix = Suffix();
    switch (r_.PassA) {
        case PASS_CONVERSION_STATE:
            if (r_.ErrorCodeA == CONVERSION_COMPLETE) {
                FinishConversion();
                TraceLine("Converting complete ...");
                return;
            }
            if (r_.ErrorCodeA == CONVERSION_NOT_RUNNING) {
                conversionFailed_ = true;
                FinishConversion();
                TraceLine("Converting failed ...");
                return;
            }
            TraceLine("DVLC_VTM2LNT_CAUSE:" + ErrorText(r_.ErrorCodeA, causes_));
            // A cause is not yet the end. The flag stays set while the remaining records are
            // taken, so even a later "complete" does not produce a report.
            conversionFailed_ = true;
            break;
        case PASS_FAILED:
        case PASS_OK:
        case PASS_FAILED_WITH_CODE:
            break;
        default:
            TraceLine("ERROR: ConvertVtm2LNT_Result() returns unsupported PassXX " + std::to_string(r_.PassA));
            TraceLine(RecordDump());
            // The library's job ends only when told: discard it, so the next request is accepted.
            conversionFailed_ = true;
            if (hooks.discard) hooks.discard();
            FinishConversion();
            TraceLine("Converting complette ...");
            return;
    }
    const std::string& kindText = r_.Strings[kStringI];
    const std::string& numberText = r_.Strings[kStringJ];
    // Only traced: the step goes on with whatever number the empty text yields, and an unknown
    // kind is reported below.
    if (kindText.empty() || numberText.empty())
        TraceLine("ConvertVtm2LNT_Result receive error values of 'sti' and 'stj'");
    const int kind = Whole(kindText);
    const int n = Whole(numberText);
    switch (kind) {
        case kConversionHeader: WriteHeader(suffix); break;
        case kConversionLine: WriteLabelledLine(n, suffix); break;
        case kConversionResult: WriteConvertedResult(n, suffix); break;
        default: TraceLine("ERROR:Unknown converting result type [ " + std::to_string(kind) + " ] (ignored)"); break;
    }
    // Comes last because the next record overwrites r_, which the writers above read directly.
    if (hooks.next) hooks.next();
}

// Numbers its lines from 1 itself, so a header that arrived again would be dropped as going back
// instead of being added twice.
void Vtm2LntConverter::WriteHeader(const std::string& suffix) {
    const std::string name = std::filesystem::path(convertedReport_).filename().string();
    int line = 1;
    for (const std::string& text : report::HeaderLines(name, report::kHandheldFileType)) {
        // WriteReportLine takes the number by reference and may change it, so it gets a copy and
        // not the loop's counter.
        int at = line++;
        WriteReportLine(at, text, suffix);
    }
}

void Vtm2LntConverter::WriteLabelledLine(int lineNumber, const std::string& suffix) {
    const std::string& label = r_.StringPath;
    // This line carries three values in the report; emptying the fourth string in the shared
    // record lets it fall away as a trailing empty value.
    if (label == kTerminationLabel) r_.Strings[3].clear();
    std::string text = label;
    // Separators of empty values wait here until a later value needs them. "a", "" and "c" give ",
    // a, , c", while empty values at the end are never written, so "a" and "b" give just ", a, b".
    std::string pending;
    constexpr std::size_t kValueCount = 8;  // StringA .. StringH
    for (std::size_t i = 0; i < kValueCount; ++i) {
        const std::string& value = r_.Strings[i];
        if (value.empty()) {
            pending += ", ";
            continue;
        }
        text += pending + ", " + report::ReportField(value);
        pending.clear();
    }
    // A line without any value still holds its one (empty) value field.
    if (text.size() == label.size()) text += ", ";
    WriteReportLine(lineNumber, text, suffix);
}

// Each line of the body passes through here. A number of -1 means the next line and is replaced by
// the real one for the caller. While a conversion runs, reportLineNumber_ stays one above the
// number of lines collected, which keeps places in the list and line numbers in step.
void Vtm2LntConverter::WriteReportLine(int& lineNumber, const std::string& text, const std::string& suffix) {
    // Looks at the number as the caller passed it, so only a line explicitly numbered 9 can set
    // the flag, not one written through WriteNext. Upper and lower case do not matter, so
    // "(U-Bus)" matches.
    if (lineNumber == kConnectionPointLine) uInterface_ = ContainsNoCase(text, kUBusMark);
    if (lineNumber == -1) lineNumber = reportLineNumber_;
    if (lineNumber < reportLineNumber_) {
        TraceLine("ERROR: Fatal error by writing of LNT line. Won't to write line" + SignedText(lineNumber) +
                  ", current line " + SignedText(reportLineNumber_));
        return;
    }
    while (reportLineNumber_ < lineNumber) {
        lines_.push_back(GapLine(reportLineNumber_));
        TraceLine(std::to_string(reportLineNumber_) + ":");
        ++reportLineNumber_;
    }
    lines_.push_back(text + suffix);
    TraceLine(std::to_string(lineNumber) + ":" + text + (suffix.empty() ? "" : "; " + suffix));
    ++reportLineNumber_;
}

// The number goes by reference, so the -1 needs a variable of its own.
void Vtm2LntConverter::WriteNext(const std::string& text, const std::string& suffix) {
    int next = -1;
    WriteReportLine(next, text, suffix);
}

void Vtm2LntConverter::WriteConvertedResult(int type, const std::string& suffix) {
    switch (type) {
        case DVLC_LAYER1: WriteLayer1(suffix); return;
        case DVLC_LAYER2: WriteLayer2(suffix); return;
        // No outcome of a data call is passed on: both directions are written as untested,
        // whatever the record says.
        case DVLC_DATA_CALL:
            WriteNext("B1-B2, {Not Tested},");
            WriteNext("B2-B1, {Not Tested},");
            return;
        case DVLC_SERVICE: WriteService(suffix); return;
        case DVLC_SUPPL_SERVICE: WriteSupplementary(suffix); return;
        case DVLC_BERT: WriteBert(suffix); return;
        default:
            TraceLine("ERROR: Unknown converting result [ " + std::to_string(type) + " ] (ignored)");
            TraceLine(RecordDump());
            return;
    }
}

namespace {
// The same condition for which Suffix returns "Not Selected, ". The layer and bit error writers
// ask here first and write an untested row without that suffix.
bool NotInFile(const Test_Dll& r) { return r.PassA == PASS_FAILED_WITH_CODE && r.ErrorCodeA == RESULT_NOT_TESTED; }

const char* Verdict(double value, float low, float high, const char* lowText, const char* highText,
                    const char* goodText) {
    // Both limits count as good: with 30 and 45, the values 30 and 45 pass, 20.0 is low and 40.2
    // is good.
    if (value < low) return lowText;
    if (value > high) return highText;
    return goodText;
}
}  // namespace

void Vtm2LntConverter::WriteLayer1(const std::string& suffix) {
    // A file without the access block made no connection-point lines: a
    // report without line 9 has its termination line there.
    if (reportLineNumber_ == kConnectionPointLine) WriteNext(kNoTerminationInfoLine);
    WriteNext("");
    // A test the file does not hold is written as the report writer writes an untested line.
    if (NotInFile(r_)) {
        // An untested layer 1 still writes its three lines, so the rows behind it keep their
        // places.
        WriteNext("Volts, , ");
        WriteNext("Layer 1, " + report::ResultCellText({}));
        WriteNext("Layer 1 Level, , ");
        return;
    }
    const std::string& volts = r_.Strings[0];
    const std::string& restriction = r_.Strings[1];
    const std::string& level = r_.Strings[2];
    if (uInterface_) {
        WriteNext("Volts, " + report::ReportField(volts) + " , {Indication only}", suffix);
    } else {
        const char* verdict = Verdict(LeadingNumber(volts), limits_.SBusLow, limits_.SBusHigh,
                                      "Voltage Low {Indication only}", "Voltage High {Indication only}",
                                      "Voltage Good {Indication only}");
        // Both values are built whole before ReportField sees them, so a comma in either would be
        // quoted together with its text. An empty restriction gives "[]", as substr(0, 1) of an
        // empty string is allowed.
        WriteNext("Volts, " + report::ReportField(volts + " [" + restriction.substr(0, 1) + "]") + ", " +
                      report::ReportField(std::string(verdict) + "; {" + restriction + "}"),
                  suffix);
    }
    WriteNext(r_.PassA == PASS_OK ? "Layer 1, Pass," : "Layer 1, Fail,", suffix);
    const char* levelVerdict = Verdict(LeadingNumber(level), limits_.LevelLow, limits_.LevelHigh,
                                       "Level Low {Indication only}", "Level High {Indication only}",
                                       "Level Good {Indication only}");
    WriteNext("Layer 1 Level, " + report::ReportField(level) + ", " + levelVerdict, suffix);
}

void Vtm2LntConverter::WriteLayer2(const std::string& suffix) {
    // Cleared first, so that a file without layer 2 leaves no protocol behind for
    // WriteSupplementary, which reads it to decide between M.S.N. and D.D.I. The layer 2 record
    // therefore has to come before the supplementary ones.
    protocol_.clear();
    if (NotInFile(r_)) {
        WriteNext("Layer 2, " + report::ResultCellText({}));
        WriteNext("Layer 2 Protocol, ");
        return;
    }
    WriteNext(r_.PassA == PASS_OK ? "Layer 2, Pass," : "Layer 2, Fail,", suffix);
    const std::string& mode = r_.Strings[0];
    const std::string word = report::ReportField(LastWord(mode));
    std::string protocol;
    // Both spellings of the line type are accepted. "TE  P_P DSS1" becomes "Point to Point; DSS1";
    // a mode that names neither type leaves the value empty.
    if (mode.find("P_MP") != std::string::npos || mode.find("P-MP") != std::string::npos)
        protocol = "Point to Multi Point; " + word;
    else if (mode.find("P_P") != std::string::npos || mode.find("P-P") != std::string::npos)
        protocol = "Point to Point; " + word;
    protocol_ = report::ProtocolOfTip(protocol);
    WriteNext("Layer 2 Protocol, " + protocol, suffix);
}

namespace {
// A not-selected service keeps only its label: the verdict makes way for "Not Selected, ".
std::string CutForNotSelected(std::string text, const std::string& suffix) {
    // Six characters go in either form. "Bearer Speech, Fail, " loses "Fail, " and keeps its
    // blank, while "Supplementary C.U.G., Fail," loses " Fail," and ends in the comma. The caller
    // then appends the suffix.
    if (suffix.compare(0, kNotSelectedPrefixLength, kNotSelectedSuffix, kNotSelectedPrefixLength) == 0)
        text.erase(text.size() >= kNotSelectedCut ? text.size() - kNotSelectedCut : 0);
    return text;
}
}  // namespace

void Vtm2LntConverter::WriteService(const std::string& suffix) {
    // An empty line separates the services from the block before, once per conversion; the counter
    // shows whether this is the first.
    if (serviceCount_ == 0) WriteNext("");
    ++serviceCount_;
    const int service = Whole(r_.Strings[0]);
    // A second empty line parts the bearer services from the teleservices. It hangs on number 5
    // itself, so it relies on that record coming first among the teleservices.
    if (service == kFirstTeleservice) WriteNext("");
    const std::string text = ServiceName(service) + (r_.PassA == PASS_OK ? ", Pass, " : ", Fail, ");
    WriteNext(CutForNotSelected(text, suffix), suffix);
}

void Vtm2LntConverter::WriteSupplementary(const std::string& suffix) {
    const int service = Whole(r_.Strings[0]);
    // The report has no row for the reserved number (a file without the
    // supplementary block lists it): its line would shift every later row.
    if (service == kReservedSupplementary) {
        TraceLine("Supplementary service [ 13] has no report row (ignored)");
        return;
    }
    if (supplementaryCount_ == 0) WriteNext("");
    ++supplementaryCount_;
    const std::string label = "Supplementary " + SupplementaryName(service);
    // M.S.N. and D.D.I. share the page's cell: the row of the other protocol is not selected.
    const int sharedRow = service == kMsnService ? report::kMsnRow : service == kDdiService ? report::kDdiRow : -1;
    // On a multipoint line D.D.I. is written as not selected, and on a point-to-point line M.S.N.
    // is, whatever their records say. Otherwise two rows would claim one cell.
    if (sharedRow >= 0 && !report::SupplementaryRowCarriesCell(sharedRow, protocol_)) {
        WriteNext(label + "," + kNotSelectedSuffix);
        return;
    }
    if (r_.PassA != PASS_OK) {
        WriteNext(CutForNotSelected(label + ", Fail,", suffix), suffix);
        return;
    }
    std::string value = r_.Strings[1];
    // A text that starts with '<' counts as no value and leaves the field empty.
    if (!value.empty() && value.front() == '<') value.clear();
    // From here on the services differ: below 100 the verdict is all there is to write, while 100
    // and above have a value instead of a verdict when they pass.
    if (service < kFirstSupplementaryExtra) {
        WriteNext(label + ", Pass,", suffix);
        return;
    }
    if (r_.Strings[0] == kSubAddressSendCode) value.clear();
    WriteNext(label + ", " + report::ReportField(value), suffix);
}

void Vtm2LntConverter::WriteBert(const std::string& suffix) {
    // Counted before the checks, so a rejected block uses up its number as well. After a wrong
    // first block, a record ending in 2 is still accepted as the second.
    ++bertCount_;
    const std::string& name = r_.StringPath;
    const char expected = static_cast<char>('0' + bertCount_);
    if (bertCount_ > kBertBlockCount) return;
    // The last character of the name has to be the expected count, as in "BERT( ):2" for the
    // second block. A rejected block leaves its lines out, and FinishConversion then finds that
    // the report does not read back.
    if (name.empty() || name.back() != expected) {
        TraceLine("Local error detected. see 'Case DVLC_BERT'<" + name + ">, " + std::to_string(bertCount_));
        return;
    }
    auto s = [this](std::size_t i) { return report::ReportField(r_.Strings[i]); };
    // A block the file does not hold, or a failed test, is written as the
    // report writer writes an untested page; a failure's cause goes to Errors.
    const bool passed = r_.PassA == PASS_OK;
    // Kept until the third block, since the row for errors belongs to that one. If several blocks
    // fail, the last cause remains.
    if (!passed && !NotInFile(r_)) bertFailure_ = suffix;
    const report::BertPage untested;
    switch (bertCount_) {
        case 1: {
            WriteNext("");
            if (!passed) {
                WriteNext(kSliderLabel + SignedText(untested.userTimeSlider));
                WriteNext(kUserTimeLabel + untested.userTime);
                WriteNext(kTestTimeLabel + DefaultChoice(untested, kTestTimeCombo));
                WriteNext(kChannelLabel + DefaultChoice(untested, kChannelCombo));
                WriteNext(kBearerLabel + DefaultChoice(untested, kBearerCombo));
                return;
            }
            // A set time of 00:00 is a continuous test. One beyond the
            // slider's top end keeps its own text beside the slider at 23:59.
            const int minutes = SetTimeMinutes(r_.Strings[2]);
            if (minutes <= 0) {
                WriteNext(kSliderLabel + SignedText(untested.userTimeSlider), suffix);
                WriteNext(kUserTimeLabel + untested.userTime, suffix);
                WriteNext(std::string(kTestTimeLabel) + kContinuousChoice, suffix);
            } else {
                WriteNext(kSliderLabel + SignedText(std::min(minutes, report::kUserTimeMax)), suffix);
                WriteNext(kUserTimeLabel + s(2), suffix);
                WriteNext(std::string(kTestTimeLabel) + "User Entry", suffix);
            }
            // The channel is the only value of this block that has to match one of the page's
            // choices; the bearer is a fixed text.
            WriteNext(kChannelLabel + report::ReportField(ChoiceOrDefault(kChannelCombo, r_.Strings[3])), suffix);
            WriteNext(std::string(kBearerLabel) + "Speech", suffix);
            return;
        }
        case 2:
            if (!passed) {
                WriteNext(kPatternLabel + DefaultChoice(untested, kPatternCombo));
                WriteNext(kLoopsLabel + DefaultChoice(untested, kLoopsCombo));
                WriteNext(kUserPatternLabel + untested.userPattern);
                WriteNext(kDestinationLabel);
                return;
            }
            WriteNext(std::string(kPatternLabel) + "2^15", suffix);
            WriteNext(std::string(kLoopsLabel) + "Data", suffix);
            // The strings are not in the order of the rows: the pattern is the fourth and the
            // destination number the first.
            WriteNext(kUserPatternLabel + s(3), suffix);
            WriteNext(kDestinationLabel + s(0), suffix);
            return;
        default:
            if (!passed) {
                // The failure's cause takes the place of the error count, the one row of this page
                // that has room for it. It is empty when the file held no such test.
                WriteNext(kG821Labels[0] + bertFailure_);
                for (int k = 1; k < report::kG821Count; ++k) WriteNext(kG821Labels[k]);
            } else {
                WriteNext(kG821Labels[0] + s(0), suffix);
                WriteNext(std::string(kG821Labels[1]) + "00:01:00", suffix);
                for (int k = 2; k < report::kG821Count; ++k)
                    WriteNext(kG821Labels[k] + s(static_cast<std::size_t>(k)), suffix);
            }
            WriteNext("");
            return;
    }
}

void Vtm2LntConverter::FinishConversion() {
    // Cleared before any hook is called, so a listener that learns of the end can start the next
    // upload from there.
    running_ = false;
    const std::optional<std::string> entry = std::exchange(convertingEntry_, std::nullopt);
    reportLineNumber_ = serviceCount_ = supplementaryCount_ = bertCount_ = -1;
    // Added directly and not through WriteReportLine, because the line counter was just set to -1.
    lines_.push_back(report::PageRunFlagsLine(kConvertedPageRunFlags));
    ConversionOutcome outcome;
    // A failed conversion writes no report: only a whole one that reads back
    // reaches the results folder.
    report::ReportPages scratch;
    // A failed conversion is not even read back. For the rest, this catches reports with missing
    // lines, such as one whose records stopped early or skipped a block. The check runs in memory,
    // so a refused report never touches the folder.
    if (conversionFailed_ ||
        !report::ReadReportBytes(convertedReport_, report::SealReport(lines_), scratch).accepted) {
        outcome.message = kConversionFailedText;
        if (hooks.finished) hooks.finished(outcome);
        return;
    }
    // Only a write error returns a value here. The uploaded file and the entry are kept then, and
    // the message names the report that could not be written.
    if (const auto failure = report::WriteReportLines(convertedReport_, lines_)) {
        outcome.message = failure->text + "\r\n" + convertedReport_ + kStaysText;
        if (hooks.finished) hooks.finished(outcome);
        return;
    }
    outcome.report = convertedReport_;
    if (hooks.makeReadOnly) hooks.makeReadOnly(convertedReport_);
    std::error_code ignored;  // a file that is already gone is no error
    std::filesystem::remove(uploadedFile_, ignored);
    // The handheld's entry is cleared only now, with the report on disk, as it is the source of
    // the data. An unasked upload has no entry and clears nothing.
    if (entry && hooks.clearStoredTest) hooks.clearStoredTest(*entry);
    outcome.converted = true;
    if (hooks.finished) hooks.finished(outcome);
}

// Drops the conversion without an outcome and keeps the uploaded file and the handheld's entry.
// The request is forgotten even when nothing runs yet, so a late answer counts as unasked. Records
// that still arrive are ignored by ConversionStep.
void Vtm2LntConverter::Abandon() {
    askedEntry_.reset();
    if (!running_) return;
    TraceLine("Converting abandoned ...");
    running_ = false;
    convertingEntry_.reset();
    lines_.clear();
}

void Vtm2LntConverter::TraceLine(const std::string& text) {
    if (hooks.trace) hooks.trace(text);
}

// Names the strings by letter from their index, 0 being StringA, so the trace reads like the
// record's own fields.
std::string Vtm2LntConverter::RecordDump() const {
    std::string dump = "PassA=" + std::to_string(r_.PassA) + " ErrorCodeA=" + std::to_string(r_.ErrorCodeA);
    for (std::size_t i = 0; i < r_.Strings.size(); ++i)
        dump += std::string(" String") + static_cast<char>('A' + i) + "=<" + r_.Strings[i] + ">";
    return dump + " StringPath=<" + r_.StringPath + ">";
}

// Reports a failure from before a conversion began, through the same hook as a finished one, so
// listeners need a single path.
void Vtm2LntConverter::Tell(const std::string& message) {
    ConversionOutcome outcome;
    outcome.message = message;
    if (hooks.finished) hooks.finished(outcome);
}

}  // namespace lintor
