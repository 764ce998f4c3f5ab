/*
 * Turns the test pages into a comma-separated text report and back. Writing goes from
 * ReportLinesOf(), which lists the lines in a fixed order, through SealReport(), which converts
 * them to code page 1252 and appends a checksum line, to ReplaceFile(). Reading checks extension,
 * file type, version and checksum in that order, then lets a Restorer fill a copy of the pages
 * from the numbered lines. Both directions depend on the line numbers in enum Line and on the
 * supplementary row table, so a line moved on one side has to move on the other.
 */
#include "lintor/pages/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/cp1252.h"
#include "common/text_input.h"
#include "lintor/pages/report_write_failure.h"
#include "platform/replace_file.h"

namespace lintor::report {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kValidationLabel = "Validation";
constexpr std::size_t kValidationDigitsAt = 11;  // after "Validation,"
constexpr std::uint32_t kChecksumMask = 0xFFFF;
constexpr std::size_t kChecksumDigits = 4;  // the hex digits kChecksumMask keeps
constexpr int kHexBase = 16;
constexpr const char* kNotSelected = "Not Selected, ";
constexpr const char* kNotTested = "{Not Tested}, ";
constexpr const char* kConnectionPointLabel = "Connection Point";

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

constexpr const char* kBearerNames[kBearerRows] = {"Speech, ", "Data, ", "3.1kHz, ", "7.0kHz, ", "UDI-TA, "};
constexpr const char* kTeleNames[kTeleRows] = {
    "Telephony, ", "Telefax G2/3, ", "Telefax G4, ", "Mixed Mode, ",  "Teletex, ",   "Videotex, ",
    "Telex, ",     "OSI, ",          "Tele. 7kHz, ", "Videotel.1, ", "Videotel.2, "};
constexpr const char* kG821Names[kG821Count] = {
    "Errors, ",          "Time, ",           "Bit Error Rate, ",          "Un-Available Time, ",
    "Errored Seconds, ", "Severely Errored Seconds, ", "Degraded Minutes, "};

// The supplementary report rows and the cell each one reports. Rows 0
// (M.S.N.) and 13 (D.D.I.) share cell 0; which one carries it depends on
// the layer 2 protocol.
struct SupplementaryRow {
    const char* name;
    int cell;
};
constexpr int kSupplementaryRowCount = 25;
// From row 14 on the cell is one below the row, because D.D.I. has no cell of its own: row 14
// (C.C.B.S.) reports cell 13. The last two rows are crossed, Call Barring being cell 23 and C.U.G.
// cell 22, so look the cell up here and do not compute it.
constexpr SupplementaryRow kSupplementaryRows[kSupplementaryRowCount] = {
    {"M.S.N., ", 0},          {"SubAddress, ", 1},
    {"Call Hold, ", 2},       {"Network C.L.I.P., ", 3},
    {"USER C.L.I.R., ", 4},   {"C.O.L.P., ", 5},
    {"C.O.L.R., ", 6},        {"Call Forward Busy, ", 7},
    {"Call Forward No Reply, ", 8}, {"Call Forward Unconditional, ", 9},
    {"Call Waiting, ", 10},   {"Call Deflection, ", 11},
    {"Terminal Portability, ", 12}, {"D.D.I., ", 0},
    {"C.C.B.S., ", 13},       {"C.C.B.S-T., ", 14},
    {"C.C.N.R., ", 15},       {"C.C.N.R-T., ", 16},
    {"3rd Party, ", 17},      {"E.C.T., ", 18},
    {"U.U.S., ", 19},         {"Advice of Charge, ", 20},
    {"Malicious Call ID., ", 21}, {"Call Barring, ", 23},
    {"C.U.G., ", 22},
};

// Layout line numbers (1-based) that the reader and writer share.
enum Line : int {
    kFileNameLine = 1, kFileTypeLine, kVersionLine, kDateLine, kTimeLine,
    kB1Line, kB2Line, kSpeechLine, kConnectionLine, kTerminationLine,
    kVoltsLine = 12, kLayer1Line, kLevelLine, kLayer2Line, kProtocolLine, kB1B2Line, kB2B1Line,
    kFirstBearerLine = 20, kFirstTeleLine = 26, kFirstSupplementaryLine = 38,
    kDialNumberLine = 63, kReceivedDigitsLine, kSubAddressSendLine, kSubAddressReceivedLine,
    kSliderLine = 68, kUserTimeLine, kFirstComboLine, kUserPatternLine = 75, kDestinationLine,
    kFirstG821Line, kPageRunFlagsLine = 85, kValidationLine,
};

}  // namespace

// The order of the tests matters: a tip such as "Point to Multipoint" holds both words and has to
// count as multipoint. A tip with neither word gives an empty protocol, for which neither the
// M.S.N. nor the D.D.I. row carries a result.
std::string ProtocolOfTip(std::string_view tip) {
    if (tip.find("Multi") != std::string_view::npos) return kProtocolMultipoint;
    if (tip.find("Point") != std::string_view::npos) return kProtocolPointToPoint;
    return "";
}

bool SupplementaryRowCarriesCell(int row, std::string_view layer2Protocol) {
    if (row == kMsnRow) return layer2Protocol == kProtocolMultipoint;
    if (row == kDdiRow) return layer2Protocol == kProtocolPointToPoint;
    return true;
}

namespace {

std::string TagBeforeBrace(const std::string& tag) {
    std::size_t brace = tag.find('{');
    return brace == std::string::npos ? tag : tag.substr(0, brace);
}

// An unchecked service is written as not selected even if its cell still holds a result.
std::string ServiceText(const ServiceRow& row) { return row.checked ? ResultCellText(row.cell) : kNotSelected; }

std::string TwoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Writes no leading zeros: 0x0A3F becomes "A3F", which ValidationValue() reads back as the same
// number.
std::string HexUpper(std::uint16_t n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(n));
    return buf;
}

// ---- reading --------------------------------------------------------------

// The most lines and fields per line the layout reads: every line up to
// the checksum line, and the label with the page run flags.
constexpr std::size_t kLayoutLines = kValidationLine;
constexpr std::size_t kLayoutFields = 1 + kPageRunFlagCount;

// The fields of the report's lines, found by layout line number. A report
// written without line 9 (no connection point selected) has every later
// line one place up.
class ReportLines {
public:
    // Only the lines and fields the layout has are kept: whatever follows
    // them is never looked at and must not cost memory.
    explicit ReportLines(std::string_view bytes) {
        TextCursor cursor(bytes);
        while (rows_.size() < kLayoutLines) {
            auto line = cursor.ReadLine();
            if (!line) break;
            std::vector<std::string> fields;
            for (const std::string& f : SplitFields(*line, kLayoutFields)) fields.push_back(Cp1252ToUtf8(f));
            rows_.push_back(std::move(fields));
        }
        // Looks at the ninth physical line through Row(), since Get() needs the answer to decide
        // about shifting. The label is compared as a prefix because the writer puts " #" after it.
        const auto* row9 = Row(kConnectionLine);
        hasConnectionLine_ = row9 != nullptr && !row9->empty() && StartsWithNoCase((*row9)[0], kConnectionLabel());
    }
    bool HasConnectionLine() const { return hasConnectionLine_; }
    std::optional<std::string> Get(int line, std::size_t field) const {
        int physical = line > kConnectionLine && !hasConnectionLine_ ? line - 1 : line;
        const auto* row = Row(physical);
        if (row == nullptr || field >= row->size()) return std::nullopt;
        return (*row)[field];
    }

private:
    static std::string_view kConnectionLabel() { return kConnectionPointLabel; }
    const std::vector<std::string>* Row(int line) const {
        return line >= 1 && static_cast<std::size_t>(line) <= rows_.size() ? &rows_[line - 1] : nullptr;
    }
    std::vector<std::vector<std::string>> rows_;
    bool hasConnectionLine_ = false;
};

// Rounds to the nearest whole number, a half going to the even neighbour in the default rounding
// mode (2.5 gives 2). The range is checked while the value is still a double, because casting one
// that an int cannot hold is undefined.
std::optional<int> WholeNumber(const std::optional<std::string>& text, int low, int high) {
    if (!text) return std::nullopt;
    double v = std::nearbyint(LeadingNumber(*text));
    if (v < low || v > high) return std::nullopt;
    return static_cast<int>(v);
}

struct DecodedCell {
    ResultCell cell;
    bool checked = true;
};

// The result words have to match exactly. "{Not Tested}" or an unknown word leaves the cell in its
// initial state and the service checked; "Not Selected" also leaves the state but clears the
// check.
DecodedCell DecodeCell(const std::string& result, const std::string& tag) {
    DecodedCell d;
    d.cell.tag = tag + kHelpSuffix;
    if (result == "Pass")
        d.cell.state = CellState::Pass;
    else if (result == "Fail")
        d.cell.state = CellState::Fail;
    else if (result == "Timed Out")
        d.cell.state = CellState::TimedOut;
    else if (result == "Not Selected")
        d.checked = false;
    return d;
}

// Restores the pages line by line. A missing field or a value the page
// cannot take stops the restore (lines up to 69) or skips the value (from
// line 70 on), as a page control refusing it always did.
class Restorer {
public:
    Restorer(const ReportLines& lines, ReportPages& pages) : in_(lines), p_(pages) {}

    // False when a value up to line 69 stopped the restore.
    bool Run() {
        // The line page has to come before the services: the protocol it restores decides whether
        // the D.D.I. row is read.
        if (!Header() || !LinePageValues() || !ServiceValues() || !BertTimeValues()) return false;
        BertChoices();
        return true;
    }

private:
    // Leaves the target alone when the field is missing, which is how BertChoices() skips a value.
    bool Text(int line, std::string& target) {
        auto v = in_.Get(line, 1);
        if (!v) return false;
        target = *v;
        return true;
    }
    // Both fields have to be present, though the tag may be empty. The target is assigned after
    // that test, so a refused line leaves it unchanged.
    bool Cell(int line, ResultCell& target, bool* checked = nullptr) {
        auto result = in_.Get(line, 1);
        auto tag = in_.Get(line, 2);
        if (!result || !tag) return false;
        DecodedCell d = DecodeCell(*result, *tag);
        target = d.cell;
        if (checked != nullptr) *checked = d.checked;
        return true;
    }
    bool Value(int line, ValueCell& target) {
        auto caption = in_.Get(line, 1);
        auto tag = in_.Get(line, 2);
        if (!caption || !tag) return false;
        target = ValueCell{*caption, *tag, *tag + kHelpSuffix};
        return true;
    }

    bool Header() {
        // The date and time must be present, but their text is not kept.
        return in_.Get(kDateLine, 1) && in_.Get(kTimeLine, 1) && Text(kB1Line, p_.line.b1Number) &&
               Text(kB2Line, p_.line.b2Number) && Text(kSpeechLine, p_.services.speechNumber);
    }

    bool LinePageValues() {
        LinePage& l = p_.line;
        if (in_.HasConnectionLine()) {
            auto n = WholeNumber(in_.Get(kConnectionLine, 1), 0, kConnectionPointCount - 1);
            auto bus = in_.Get(kConnectionLine, 2);
            if (!n || !bus) return false;
            l.connectionPoint = *n;
            l.busType = *bus;
        } else {
            l.connectionPoint.reset();
            l.busType.clear();
        }
        for (int i = 0; i < kTerminationCount; ++i) {
            auto v = WholeNumber(in_.Get(kTerminationLine, 1 + i), 0, 1);
            if (!v) return false;
            l.termination[i] = *v;
        }
        if (!Value(kVoltsLine, l.volts) || !Cell(kLayer1Line, l.layer1) || !Value(kLevelLine, l.level) ||
            !Cell(kLayer2Line, l.layer2))
            return false;
        auto tip = in_.Get(kProtocolLine, 1);
        if (!tip) return false;
        l.layer2ProtocolTip = *tip;
        // The file holds the tip text, not the protocol, so the protocol is worked out again here.
        l.layer2Protocol = ProtocolOfTip(*tip);
        return Cell(kB1B2Line, l.b1b2) && Cell(kB2B1Line, l.b2b1);
    }

    bool ServiceValues() {
        ServicesPage& s = p_.services;
        for (int k = 0; k < kBearerRows; ++k)
            if (!Cell(kFirstBearerLine + k, s.bearer[k].cell, &s.bearer[k].checked)) return false;
        for (int k = 0; k < kTeleRows; ++k)
            if (!Cell(kFirstTeleLine + k, s.tele[k].cell, &s.tele[k].checked)) return false;
        for (int r = 0; r < kSupplementaryRowCount; ++r) {
            // Rows 0 and 13 both land in cell 0, and row 13 is read later. On a point-to-point
            // line its result replaces the "Not Selected" of row 0. Otherwise it is passed over,
            // as its own "Not Selected" would wipe out the M.S.N. result.
            if (r == kDdiRow && p_.line.layer2Protocol != kProtocolPointToPoint) continue;
            ServiceRow& row = s.supplementary[kSupplementaryRows[r].cell];
            if (!Cell(kFirstSupplementaryLine + r, row.cell, &row.checked)) return false;
        }
        return Text(kDialNumberLine, s.dialNumber) && Text(kReceivedDigitsLine, s.receivedDigits) &&
               Text(kSubAddressSendLine, s.subAddressSend) && Text(kSubAddressReceivedLine, s.subAddressReceived);
    }

    bool BertTimeValues() {
        auto slider = WholeNumber(in_.Get(kSliderLine, 1), kUserTimeMin, kUserTimeMax);
        if (!slider) return false;
        p_.bert.userTimeSlider = *slider;
        return Text(kUserTimeLine, p_.bert.userTime);
    }

    // From here on a value that cannot be taken is skipped.
    void BertChoices() {
        BertPage& b = p_.bert;
        for (int k = 0; k < kBertComboCount; ++k) {
            auto v = in_.Get(kFirstComboLine + k, 1);
            if (!v) continue;
            const auto& items = b.combos[k].items;
            // The file stores the chosen text, not its index, so it is looked up in the list the
            // page has now. A text that the list lacks leaves the former selection; among equal
            // entries the last one wins.
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i] == *v) b.combos[k].selected = static_cast<int>(i);
        }
        Text(kUserPatternLine, b.userPattern);
        Text(kDestinationLine, b.destination);
        for (int k = 0; k < kG821Count; ++k) Text(kFirstG821Line + k, b.g821[k]);
        for (int k = 0; k < kPageRunFlagCount; ++k) {
            auto v = in_.Get(kPageRunFlagsLine, 1 + k);
            // A number that rounds to 1 sets the flag and another number clears it, while a
            // missing field leaves it as it was.
            if (v) p_.pageRunFlags[k] = std::nearbyint(LeadingNumber(*v)) == 1;
        }
    }

    const ReportLines& in_;
    ReportPages& p_;
};

Message FileTypeMessage() { return {"File Type Error", "Invalid File Type !\r\nFile will not be loaded"}; }
Message VersionMessage(const std::string& version) {
    return {"File Version Error", "Invalid File Version " + version + "\r\nFile will not be loaded"};
}
Message ReadFailureMessage(const std::string& why) {
    return {"File Error", "Cannot read File:\r\n" + why + "\r\nFile will not be loaded"};
}
Message IncompleteMessage() {
    return ReadFailureMessage("A line is missing or holds a value the pages cannot take.");
}
Message ValidationMessage() { return {"File Validation Error", "Invalid File Validation !\r\nFile will not be loaded"}; }

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The value of the hex digits that `text` starts with, of which only the
// last kChecksumDigits count (0 without any).
std::uint32_t ValidationValue(std::string_view text) {
    const std::size_t end = static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), IsHexDigit) - text.begin());
    const std::size_t start = end - std::min(end, kChecksumDigits);
    std::uint32_t value = 0;
    // Four digits cannot overflow the 32-bit value, and without digits from_chars fails and leaves
    // it 0. "12A3F" counts as 0x2A3F, which is the full number modulo 65536.
    std::from_chars(text.data() + start, text.data() + end, value, kHexBase);
    return value;
}

// Each byte is XORed with its position counted from 1, so the order of the characters matters:
// "AB" gives 64 + 64 = 128, but "BA" gives 67 + 67 = 134. The cast to uint8_t keeps bytes above
// 127 from being sign-extended. An empty line adds 0.
std::uint32_t LineSum(std::string_view line) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
        sum += static_cast<std::uint8_t>(line[i]) ^ static_cast<std::uint32_t>(i + 1);
    return sum;
}

}  // namespace

// Cutting the sum to 16 bits after each line gives the same result as cutting it once at the end.
// SealReport() calls this before the validation line is appended.
std::uint16_t ReportChecksum(std::string_view bytes) {
    std::uint32_t sum = 0;
    TextCursor cursor(bytes);
    while (auto line = cursor.ReadLine()) sum = (sum + LineSum(*line)) & kChecksumMask;
    return static_cast<std::uint16_t>(sum);
}

// Gives 0 for an intact report: the lines add up to the sum and the validation line takes its
// number off again, as with lines adding up to 0x1A3F and "Validation,1A3F". Lines after the
// validation line count too, and a report without one keeps its plain sum.
std::uint16_t ReportCheckValue(std::string_view bytes) {
    std::uint32_t sum = 0;
    TextCursor cursor(bytes);
    while (auto next = cursor.ReadLine()) {
        const std::string& line = *next;
        if (line.compare(0, kValidationLabel.size(), kValidationLabel) == 0) {
            const std::string_view digits =
                line.size() > kValidationDigitsAt ? std::string_view(line).substr(kValidationDigitsAt) : "";
            // The unsigned subtraction may wrap below zero; the mask turns that into the remainder
            // modulo 65536, so 2 - 5 gives 0xFFFD.
            sum = (sum - ValidationValue(digits)) & kChecksumMask;
        } else {
            sum = (sum + LineSum(line)) & kChecksumMask;
        }
    }
    return static_cast<std::uint16_t>(sum);
}

// Line ends become blanks first, as a break inside a field would push the later lines off their
// layout numbers. A text without a comma that does not begin with a quote then goes out as it is,
// outer blanks included. Other text is trimmed and quoted, its inner quotes turned into
// apostrophes so that they cannot end the field early: Hall, "left" becomes "Hall, 'left'".
std::string ReportField(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    std::string trimmed = TrimBlanks(s);
    if (s.find(',') == std::string::npos && (trimmed.empty() || trimmed.front() != '"')) return s;
    for (char& c : trimmed)
        if (c == '"') c = '\'';
    return "\"" + trimmed + "\"";
}

std::string ResultCellText(const ResultCell& cell) {
    switch (cell.state) {
        case CellState::Empty: return kNotTested;
        // The trailing comma leaves an empty tag field, without which Restorer::Cell() would
        // refuse the line.
        case CellState::Pass: return "Pass, ";
        case CellState::Fail: return "Fail, " + ReportField(TagBeforeBrace(cell.tag));
        case CellState::TimedOut: return "Timed Out, " + ReportField(TagBeforeBrace(cell.tag));
    }
    return kNotTested;
}

// The minor version gets two digits because the reader compares the version as a decimal number:
// minor 5 has to be .05 to stay below .10, where .5 would be above it.
std::vector<std::string> HeaderLines(std::string_view fileName, std::string_view fileType) {
    return {"FileName, " + ReportField(fileName), "FileType, " + std::string(fileType),
            "Version, " + std::to_string(kProgramMajorVersion) + "." + TwoDigits(kProgramMinorVersion)};
}

std::string PageRunFlagsLine(const std::array<bool, kPageRunFlagCount>& flags) {
    std::string line = "Page Run Flags, ";
    for (int k = 0; k < kPageRunFlagCount; ++k) line += (k > 0 ? "," : "") + PaddedInt(flags[k] ? 1 : 0);
    return line;
}

// A line's place in the result is its layout number, so the empty lines and the length of the
// blocks have to match enum Line. Text from the pages goes through ReportField(), which keeps it
// within one field.
std::vector<std::string> ReportLinesOf(const ReportPages& p, const ReportHeader& h) {
    std::vector<std::string> out = HeaderLines(h.fileName, h.fileType);
    auto line = [&out](std::string text) { out.push_back(std::move(text)); };
    const LinePage& l = p.line;
    const ServicesPage& s = p.services;
    const BertPage& b = p.bert;
    const platform::LocalTime& t = h.time;
    // A month outside 1 to 12 gives an empty name instead of an index outside the table.
    const char* month = t.month >= 1 && t.month <= 12 ? kMonthNames[t.month - 1] : "";

    line("Date," + std::to_string(t.year) + "-" + month + "-" + std::to_string(t.day));
    line("Time," + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second));
    line("B1 Number, " + ReportField(l.b1Number));
    line("B2 Number, " + ReportField(l.b2Number));
    line("Speech Number, " + ReportField(s.speechNumber));
    // This line is left out, not written empty, when no point is selected. ReportLines recognises
    // it by the start of its label, so a changed label would shift the lines after it on reading.
    if (l.connectionPoint) line("Connection Point #," + PaddedInt(*l.connectionPoint) + ", " + ReportField(l.busType));
    line("Termination Points Fitted, " + PaddedInt(l.termination[0]) + "," + PaddedInt(l.termination[1]) + "," +
         PaddedInt(l.termination[2]));
    line("");
    line("Volts, " + ReportField(l.volts.caption) + ", " + ReportField(l.volts.tag));
    line("Layer 1, " + ResultCellText(l.layer1));
    line("Layer 1 Level, " + ReportField(l.level.caption) + ", " + ReportField(l.level.tag));
    line("Layer 2, " + ResultCellText(l.layer2));
    line("Layer 2 Protocol, " + ReportField(l.layer2ProtocolTip));
    line("B1-B2, " + ResultCellText(l.b1b2));
    line("B2-B1, " + ResultCellText(l.b2b1));
    line("");
    for (int k = 0; k < kBearerRows; ++k) line(std::string("Bearer ") + kBearerNames[k] + ServiceText(s.bearer[k]));
    line("");
    for (int k = 0; k < kTeleRows; ++k) line(std::string("Teleservices ") + kTeleNames[k] + ServiceText(s.tele[k]));
    line("");
    for (int r = 0; r < kSupplementaryRowCount; ++r) {
        const ServiceRow& row = s.supplementary[kSupplementaryRows[r].cell];
        const bool carries = SupplementaryRowCarriesCell(r, l.layer2Protocol);
        // A row that does not carry its cell still takes up its line, or the rows below it would
        // move up.
        line(std::string("Supplementary ") + kSupplementaryRows[r].name + (carries ? ServiceText(row) : kNotSelected));
    }
    line("Supplementary MSN/DDI Dial number, " + ReportField(s.dialNumber));
    line("Supplementary MSN/DDI Recieved, " + ReportField(s.receivedDigits));
    line("Supplementary SubAddress Send, " + ReportField(s.subAddressSend));
    line("Supplementary SubAddress Recieved, " + ReportField(s.subAddressReceived));
    line("");
    line("Bit Error Test User Time Slider, " + PaddedInt(b.userTimeSlider));
    line("Bit Error Test User Time, " + ReportField(b.userTime));
    for (int k = 0; k < kBertComboCount; ++k) {
        const ComboChoice& c = b.combos[k];
        // A selection that is negative or past the list is written as empty text.
        std::string text = c.selected >= 0 && static_cast<std::size_t>(c.selected) < c.items.size()
                               ? c.items[c.selected]
                               : std::string();
        line(std::string("Bit Error Test ") + kBertComboNames[k] + ReportField(text));
    }
    line("User Bit Pattern, " + ReportField(b.userPattern));
    line("Bit Error Test Destination Number, " + ReportField(b.destination));
    for (int k = 0; k < kG821Count; ++k) line(std::string("G821 Results ") + kG821Names[k] + ReportField(b.g821[k]));
    line("");
    line(PageRunFlagsLine(p.pageRunFlags));
    return out;
}

std::string SealReport(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += kLineEnd;
    }
    // Converted before the sum is taken: the reader adds up the bytes of the file, and a character
    // outside ASCII has other bytes in UTF-8 than in code page 1252.
    std::string bytes = Utf8ToCp1252(text);
    bytes += std::string(kValidationLabel) + "," + HexUpper(ReportChecksum(bytes));
    bytes += kLineEnd;
    return bytes;
}

std::string ComposeReport(const ReportPages& pages, const ReportHeader& header) {
    return SealReport(ReportLinesOf(pages, header));
}

std::optional<Message> WriteReportLines(const std::string& path, const std::vector<std::string>& lines) {
    const std::error_code error = platform::ReplaceFile(path, SealReport(lines));
    if (!error) return std::nullopt;
    return CannotWriteMessage(path, error);
}

std::optional<Message> WriteReport(const std::string& path, const ReportPages& pages, const platform::LocalTime& now,
                                   const std::string& fileType) {
    // The report records the name after the last slash, so "reports/site" is stored as "site".
    std::size_t slash = path.find_last_of('/');
    ReportHeader header{slash == std::string::npos ? path : path.substr(slash + 1), fileType, now};
    return WriteReportLines(path, ReportLinesOf(pages, header));
}

// A wrong extension, or a missing file type, version or dot in the version, gives an outcome
// without a message; the other refusals say why. The pages are changed after the last test has
// passed.
ReadOutcome ReadReportBytes(std::string_view path, std::string_view bytes, ReportPages& pages) {
    const std::string_view ext = kReportExtension;
    // The length is compared first because the subtraction would wrap for a shorter path. The end
    // of the path is put in upper case, so kReportExtension has to be in upper case to match.
    if (path.size() < ext.size() || ToUpperAscii(path.substr(path.size() - ext.size())) != ext) return {};
    const std::uint16_t check = ReportCheckValue(bytes);
    ReportLines lines(bytes);
    auto fileType = lines.Get(kFileTypeLine, 1);
    if (!fileType) return {};
    if (*fileType != kLiveFileType && *fileType != kHandheldFileType) return {false, FileTypeMessage()};
    auto version = lines.Get(kVersionLine, 1);
    if (!version) return {};
    std::size_t dot = version->find('.');
    if (dot == std::string::npos) return {};
    // The major number has to be the program's own, while a newer minor number is accepted.
    if (version->substr(0, dot) != std::to_string(kProgramMajorVersion) ||
        LeadingNumber(*version) < kOldestReadableVersion)
        return {false, VersionMessage(*version)};
    // Tested after type and version, so that a report of another version gets the version message
    // and not this one.
    if (check != 0) return {false, ValidationMessage()};
    // Restored into a copy: a report that stops half-way leaves the pages as they were.
    ReportPages restored = pages;
    if (!Restorer(lines, restored).Run()) return {false, IncompleteMessage()};
    pages = std::move(restored);
    return {true, std::nullopt};
}

ReadOutcome ReadReport(const std::string& path, ReportPages& pages) {
    // Tested here as well as in ReadReportBytes(), so that a file with another extension is not
    // read and causes no read error message.
    const std::string_view ext = kReportExtension;
    if (path.size() < ext.size() || ToUpperAscii(std::string_view(path).substr(path.size() - ext.size())) != ext)
        return {};
    std::string why;
    auto bytes = ReadFileBytes(path, &why);
    if (!bytes) return {false, ReadFailureMessage(why)};
    return ReadReportBytes(path, *bytes, pages);
}

}  // namespace lintor::report
