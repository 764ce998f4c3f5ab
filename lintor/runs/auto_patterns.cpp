/*
 * Keeps the settings of the services and bit error test pages as pattern files, and an index that
 * lists those files. ComposePatternFile turns the pages into text and ApplyPatternFile sends such
 * text through PatternReader back into them; both sides rely on the same fixed order of values,
 * since labels are not compared. The index goes through ReadIndex and ParseIndex into entries and
 * back through ComposeIndex and WriteIndex. A new pattern takes its number from NextPatternNumber
 * and its name from PatternFileName. Text is UTF-8 in memory and code page 1252 in the files.
 */
#include "lintor/runs/auto_patterns.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <set>

#include "common/cp1252.h"
#include "common/text_input.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace lintor::patterns {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kHexBase = 16;
// Check3(0..1), (2..12), (13..23): one line each.
constexpr int kSupplementaryLineStarts[] = {0, 2, 13, report::kSupplementaryCells};
constexpr const char* kSliderLabel = "Bit Error Test User Time Slider, ";
constexpr const char* kUserTimeLabel = "Bit Error Test User Time, ";
constexpr const char* kComboLabelPrefix = "Bit Error Test ";
constexpr const char* kUserPatternLabel = "User Bit Pattern, ";
constexpr const char* kDestinationLabel = "Bit Error Test Destination Number, ";
constexpr std::size_t kUserPatternMaxLength = 16;

// Joins the ticks of rows from..to-1 with commas; `to` is exclusive, so neighbouring ranges can
// share a bound.
std::string TickValues(const auto& rows, int from, int to) {
    std::string line;
    for (int i = from; i < to; ++i) line += (i > from ? "," : "") + PaddedInt(rows[i].checked ? 1 : 0);
    return line;
}

// Hexadecimal value of the leading hex digits of `text` (at most
// kPatternNumberDigits of them; 0 without any).
int LeadingHex(std::string_view text) {
    // from_chars leaves the value untouched when the text has no leading hex digit, hence the 0
    // start.
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, kHexBase);
    return static_cast<int>(value);
}

// Reads the pattern file's values in order; each step fails with a text
// naming what could not be taken.
class PatternReader {
public:
    PatternReader(std::string_view text, report::ReportPages& pages) : in_(text), pages_(pages) {}

    // Values go into the pages as they are read, so a failure leaves the earlier ones changed. A
    // caller that needs all or nothing must pass a copy.
    ApplyOutcome Run() {
        report::ServicesPage& s = pages_.services;
        for (int i = 0; i < report::kBearerRows; ++i)
            if (!Tick(s.bearer[i], "bearer service tick box " + std::to_string(i))) return failed_;
        for (int i = 0; i < report::kTeleRows; ++i)
            if (!Tick(s.tele[i], "teleservice tick box " + std::to_string(i))) return failed_;
        for (int i = 0; i < report::kSupplementaryCells; ++i)
            if (!Tick(s.supplementary[i], "supplementary service tick box " + std::to_string(i))) return failed_;
        report::BertPage& b = pages_.bert;
        auto slider = Labelled("user time slider");
        if (!slider) return failed_;
        // Rounded first, so the range check judges the number that is stored, and the conversion
        // to int happens only within the range.
        const double minutes = std::nearbyint(LeadingNumber(*slider));
        if (minutes < report::kUserTimeMin || minutes > report::kUserTimeMax) return Fail("user time slider", *slider);
        b.userTimeSlider = static_cast<int>(minutes);
        auto userTime = Labelled("user time");
        if (!userTime) return failed_;
        b.userTime = *userTime;
        for (int k = 0; k < report::kBertComboCount; ++k) {
            std::string name = TrimBlanks(report::kBertComboNames[k]);
            name.pop_back();  // the label's comma
            const std::string what = "bit error test choice \"" + name + "\"";
            auto text = Labelled(what);
            if (!text) return failed_;
            report::ComboChoice& combo = b.combos[k];
            std::size_t i = 0;
            while (i < combo.items.size() && combo.items[i] != *text) ++i;
            // The text must equal an item exactly; with equal items the first is selected.
            if (i == combo.items.size()) return Fail(what, *text);
            combo.selected = static_cast<int>(i);
        }
        auto pattern = Labelled("user bit pattern");
        if (!pattern) return failed_;
        // An empty pattern passes both tests and clears the field.
        if (pattern->size() > kUserPatternMaxLength || pattern->find_first_not_of("01") != std::string::npos)
            return Fail("user bit pattern", *pattern);
        b.userPattern = *pattern;
        auto destination = Labelled("destination number");
        if (!destination) return failed_;
        b.destination = *destination;
        return {true, {}};
    }

private:
    bool Tick(report::ServiceRow& row, const std::string& what) {
        auto field = in_.ReadField();
        if (!field) return Missing(what);
        // Rounding accepts values near 0 or 1: 0.9 ticks the box, while 1.6 becomes 2 and is
        // refused.
        const double v = std::nearbyint(LeadingNumber(*field));
        if (v != 0 && v != 1) {
            Fail(what, *field);
            return false;
        }
        row.checked = v == 1;
        return true;
    }
    // A label and its value; the label is only skipped.
    std::optional<std::string> Labelled(const std::string& what) {
        // Both fields must be consumed even though only the second is used, or the later values
        // would shift by one.
        auto label = in_.ReadField();
        auto value = label ? in_.ReadField() : std::nullopt;
        if (!value) Missing(what);
        return value;
    }
    // Returns false so that Tick can hand it straight on; Labelled needs only the stored text.
    bool Missing(const std::string& what) {
        failed_ = {false, "the file ends before the " + what};
        return false;
    }
    ApplyOutcome Fail(const std::string& what, const std::string& value) {
        failed_ = {false, "the " + what + " cannot be \"" + value + "\""};
        return failed_;
    }

    TextCursor in_;
    report::ReportPages& pages_;
    ApplyOutcome failed_;
};

}  // namespace

IndexRead ReadIndex(const std::string& path) {
    IndexRead read;
    platform::FileReadError error{};
    auto bytes = platform::ReadRegularFile(path, kMaxTextFileSize, &error);
    if (!bytes) {
        // errno is tested at once, before another call can overwrite it. Only a file that does not
        // exist counts as replaceable here; one that exists but cannot be read is reported, so
        // that its entries are not taken for an empty index.
        const bool missing = error == platform::FileReadError::CannotOpen && errno == ENOENT;
        read.replaceable = missing;
        read.existed = !missing;
        if (!missing) read.why = CannotReadText(path, std::string(platform::FileReadErrorText(error)));
        return read;
    }
    read.existed = true;
    read.entries = ParseIndex(*bytes);
    return read;
}

std::vector<PatternEntry> ParseIndex(std::string_view bytes) {
    std::vector<PatternEntry> entries;
    const std::vector<std::string> lines = SplitLines(Cp1252ToUtf8(bytes));
    // The step must match what ComposeIndex writes for an entry: four fields and a separator,
    // which is passed over unchecked. An incomplete group at the end is dropped.
    for (std::size_t at = 0; at + kIndexLinesPerPattern <= lines.size(); at += kIndexLinesPerPattern)
        entries.push_back({lines[at], lines[at + 1], lines[at + 2], lines[at + 3]});
    return entries;
}

std::string ComposeIndex(const std::vector<PatternEntry>& entries) {
    const std::string separator(kSeparatorLength, '-');
    std::string out;
    for (const PatternEntry& e : entries)
        for (const std::string* line : {&e.testName, &e.dateTime, &e.id, &e.fileName, &separator}) {
            out += *line;
            out += kLineEnd;
        }
    return Utf8ToCp1252(out);
}

// Writes the full list in place of the old index and does not look at IndexRead::replaceable; that
// check is the caller's.
std::error_code WriteIndex(const std::string& path, const std::vector<PatternEntry>& entries) {
    return platform::ReplaceFile(path, ComposeIndex(entries));
}

// Finds the lowest free number from 1, so gaps are reused: with 1, 2 and 4 taken the result is 3.
// Only the file names in the index count, not the files on disk. A name without hex digits after
// the prefix counts as 0 and blocks nothing.
int NextPatternNumber(const std::vector<PatternEntry>& entries) {
    const std::size_t prefixLength = std::string_view(kPatternFilePrefix).size();
    std::set<int> used;
    for (const PatternEntry& e : entries)
        if (StartsWithNoCase(e.fileName, kPatternFilePrefix))
            used.insert(LeadingHex(std::string_view(e.fileName).substr(prefixLength, kPatternNumberDigits)));
    int k = 1;
    while (used.count(k) != 0) ++k;
    return k;
}

std::string PatternFileName(int number) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string digits(kPatternNumberDigits, '0');
    // Fills from the right, so unused places keep their zeros: 10 ends in "0A" when there are two
    // or more places. The number must fit into kPatternNumberDigits, since higher digits would be
    // lost and two numbers could share a name.
    for (int i = kPatternNumberDigits - 1; i >= 0 && number > 0; --i, number /= kHexBase)
        digits[static_cast<std::size_t>(i)] = kHexDigits[number % kHexBase];
    return kPatternFilePrefix + digits + kPatternFileExtension;
}

bool SafePatternFileName(std::string_view name) {
    // Refuses ".." anywhere, so "a..b" fails too; an empty name would point at the folder itself.
    return !name.empty() && name.find_first_of("/\\") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

std::string ComposePatternFile(const report::ReportPages& pages) {
    const report::ServicesPage& s = pages.services;
    const report::BertPage& b = pages.bert;
    std::string out;
    auto line = [&out](const std::string& text) {
        out += text;
        out += kLineEnd;
    };
    line(TickValues(s.bearer, 0, report::kBearerRows));
    line(TickValues(s.tele, 0, report::kTeleRows));
    // Each pair of neighbouring starts bounds one line; the last element serves only as an end,
    // hence r + 1.
    for (std::size_t r = 0; r + 1 < std::size(kSupplementaryLineStarts); ++r)
        line(TickValues(s.supplementary, kSupplementaryLineStarts[r], kSupplementaryLineStarts[r + 1]));
    line(kSliderLabel + PaddedInt(b.userTimeSlider));
    line(kUserTimeLabel + b.userTime);
    for (int k = 0; k < report::kBertComboCount; ++k) {
        const report::ComboChoice& c = b.combos[k];
        // Without a valid selection the label is still written, with empty text, so the following
        // values keep their places.
        const bool valid = c.selected >= 0 && static_cast<std::size_t>(c.selected) < c.items.size();
        line(std::string(kComboLabelPrefix) + report::kBertComboNames[k] + (valid ? c.items[c.selected] : std::string()));
    }
    line(kUserPatternLabel + b.userPattern);
    line(kDestinationLabel + b.destination);
    return Utf8ToCp1252(out);
}

ApplyOutcome ApplyPatternFile(std::string_view bytes, report::ReportPages& pages) {
    // Held in a local because the reader is given only a view of it, and the text must last until
    // Run returns.
    const std::string text = Cp1252ToUtf8(bytes);
    return PatternReader(text, pages).Run();
}

}  // namespace lintor::patterns
