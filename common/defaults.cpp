/*
 * Reads the defaults file from top to bottom with one cursor and stops at the first value that
 * does not fit. LoadDefaults fetches the bytes and adds the path to the message; ParseDefaults
 * takes the speech number, the test enables, the COM line and the limits in that order. Text is
 * checked as raw Windows-1252 bytes and turned into UTF-8 only when it is stored or quoted. The
 * values gather in a local Defaults that is returned only after the end of the file has been
 * checked, so a caller gets a full set or none.
 */
#include "common/defaults.h"

#include <cctype>
#include <cmath>

#include "common/cp1252.h"
#include "common/text_input.h"

namespace lintor {

namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr char kComLineEnd = ':';
constexpr std::string_view kTickValues = "01";
constexpr std::string_view kMarkers[] = {"", kMarkerBarsPointToPoint, kMarkerBarsMultipoint, kMarkerBarsUnknownLine};
// How much of a line that is not what was expected its message quotes.
constexpr std::size_t kQuotedLength = 20;

// Indexed together with the `limits` array in ParseDefaults: both must keep the same order and the
// same number of entries, or a message names the wrong line.
constexpr const char* kLimitNames[] = {"U-bus voltage low", "U-bus voltage high", "S-bus voltage low",
                                       "S-bus voltage high", "level low",          "level high"};

// Callers that do not want the reason pass a null `error`.
void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The length of the number `text` begins with: an optional sign, digits and
// a decimal part, at least one digit; 0 when it begins with none.
std::size_t NumberLength(std::string_view text, bool signAllowed) {
    std::size_t i = 0;
    if (signAllowed && i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    // The length counts sign and point, but only digits make it a number: "3.5 dB" gives 3, "-.5"
    // gives 3 and "-." gives 0.
    return digits == 0 ? 0 : i;
}

// The line as its message quotes it: its first characters, the bytes that
// are no text as "?".
std::string Quoted(std::string_view line) {
    std::string shown;
    // Cut while each character is still one byte; after the conversion to UTF-8 the cut could fall
    // inside a character.
    for (char c : line.substr(0, kQuotedLength)) shown += IsTextByte(c) ? c : '?';
    if (line.size() > kQuotedLength) shown += "...";
    return "\"" + Cp1252ToUtf8(shown) + "\"";
}

std::string AtLine(std::size_t line) { return "line " + std::to_string(line) + ": "; }

std::string NotWhatWasExpected(std::size_t line, const std::string& expected, std::string_view found) {
    return AtLine(line) + expected + " was expected, not " + Quoted(found);
}

// The speech number: short text that fits the tester's number field.
std::optional<std::string> SpeechNumberError(std::string_view line) {
    // Measured on the raw line, one byte a character. In UTF-8 an accented letter takes two bytes
    // and would make a fitting number look too long.
    if (line.size() > kMaxSpeechNumberLength)
        return AtLine(1) + "the speech number has at most " + std::to_string(kMaxSpeechNumberLength) +
               " characters, not " + std::to_string(line.size());
    if (!IsText(line)) return NotWhatWasExpected(1, "the speech number", line);
    return std::nullopt;
}

// A limit line: a number (blanks anywhere, as it is read), perhaps followed by a unit.
bool IsLimitLine(std::string_view line) {
    if (line.size() > kMaxLimitLineLength || !IsText(line)) return false;
    std::string compact;
    // Dropping the blanks first lets "- 3.5 dB" pass as "-3.5dB", while "dB" alone still fails for
    // want of a digit.
    for (char c : line)
        if (c != ' ' && c != '\t') compact += c;
    return NumberLength(compact, true) > 0;
}

}  // namespace

bool IsTestEnable(std::string_view item) {
    if (item.empty() || kTickValues.find(item.front()) == std::string_view::npos) return false;
    for (std::string_view marker : kMarkers)
        if (item.substr(1) == marker) return true;
    return false;
}

std::optional<int> ComPortOfLine(std::string_view line) {
    if (!StartsWithNoCase(line, kComPrefix)) return std::nullopt;
    std::string number = TrimBlanks(line.substr(kComPrefix.size()));
    // Trimmed a second time because blanks may stand before the colon: "COM 3 :" leaves "3 :",
    // then "3".
    if (!number.empty() && number.back() == kComLineEnd) number = TrimBlanks(number.substr(0, number.size() - 1));
    // The number must fill all that is left, so "3x" is refused, and so is "+3", as no sign is
    // allowed here.
    if (number.empty() || NumberLength(number, false) != number.size()) return std::nullopt;
    // Rounded half to even, as the port number was always rounded.
    const double port = std::nearbyint(LeadingNumber(number));
    // The range is checked on the rounded value and before the cast to int: "0.6" becomes 1 and
    // passes, "0.5" becomes 0 and "255.5" becomes 256, and both are refused.
    if (port < kLowestComPort || port > kHighestComPort) return std::nullopt;
    return static_cast<int>(port);
}

std::optional<Defaults> ParseDefaults(std::string_view bytes, std::string* error) {
    TextCursor cursor(bytes);
    Defaults d;
    auto speech = cursor.ReadLine();
    if (!speech) {
        SetError(error, "the file is empty");
        return std::nullopt;
    }
    if (auto wrong = SpeechNumberError(*speech)) {
        SetError(error, *wrong);
        return std::nullopt;
    }
    d.SpeechNumber = Cp1252ToUtf8(*speech);
    for (int i = 0; i < kServiceCount; ++i) {
        // The line number is taken before the read, because afterwards the cursor may already
        // stand on a later line.
        const std::size_t line = cursor.LineNumber();
        auto item = cursor.ReadField();
        if (!item) {
            // `i` is the number of enables read so far: a file that ends when `i` is 12 is
            // reported as ending after 12 of the 40.
            SetError(error, "the file ends after " + std::to_string(i) + " of the " + std::to_string(kServiceCount) +
                                " test enables");
            return std::nullopt;
        }
        if (!IsTestEnable(*item)) {
            SetError(error, NotWhatWasExpected(line, "a test enable (0 or 1, perhaps followed by M, P or MP)", *item));
            return std::nullopt;
        }
        d.ServiceDefaults[i] = Cp1252ToUtf8(*item);
    }
    const std::size_t comLineNumber = cursor.LineNumber();
    auto comLine = cursor.ReadLine();
    if (!comLine) {
        SetError(error, "the file ends before the COM port line");
        return std::nullopt;
    }
    auto port = ComPortOfLine(*comLine);
    if (!port) {
        SetError(error, NotWhatWasExpected(comLineNumber,
                                           "the COM port line (\"com\", a port number from " +
                                               std::to_string(kLowestComPort) + " to " +
                                               std::to_string(kHighestComPort) + ", \":\")",
                                           *comLine));
        return std::nullopt;
    }
    d.ComPort = *port;
    // The order here is the order of the lines in the file. The pointers lead into `d`, so the
    // loop fills its fields directly.
    float* limits[] = {&d.UBusLow, &d.UBusHigh, &d.SBusLow, &d.SBusHigh, &d.LevelLow, &d.LevelHigh};
    for (std::size_t i = 0; i < std::size(limits); ++i) {
        const std::size_t lineNumber = cursor.LineNumber();
        auto line = cursor.ReadLine();
        if (!line) {
            SetError(error, std::string("the file ends before the ") + kLimitNames[i] + " line");
            return std::nullopt;
        }
        // Checked before LeadingNumber is used, so a line without a number is reported instead of
        // being stored as a limit.
        if (!IsLimitLine(*line)) {
            SetError(error, NotWhatWasExpected(lineNumber,
                                               std::string("the ") + kLimitNames[i] +
                                                   " (a number, perhaps followed by its unit)",
                                               *line));
            return std::nullopt;
        }
        *limits[i] = static_cast<float>(LeadingNumber(*line));
    }
    // Only empty lines may follow: a line more is a line that moved.
    while (!cursor.AtEnd()) {
        const std::size_t lineNumber = cursor.LineNumber();
        const auto line = cursor.ReadLine();
        // The line is used without a test for nullopt, which relies on ReadLine giving a line
        // whenever AtEnd is false.
        if (!TrimBlanks(*line).empty()) {
            SetError(error, NotWhatWasExpected(lineNumber, "nothing after the level high line", *line));
            return std::nullopt;
        }
    }
    return d;
}

std::optional<Defaults> LoadDefaults(const std::string& path, std::string* error) {
    std::string why;
    auto bytes = ReadFileBytes(path, &why);
    if (!bytes) {
        SetError(error, CannotReadText(path, why));
        return std::nullopt;
    }
    auto d = ParseDefaults(*bytes, &why);
    // `why` is always filled here, since each nullopt return of ParseDefaults sets its error
    // first.
    if (!d) SetError(error, path + ": " + why);
    return d;
}

}  // namespace lintor
