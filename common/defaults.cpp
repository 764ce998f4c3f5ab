#include "common/defaults.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/cp1252.h"
#include "common/text_input.h"

namespace lintor {

namespace {

constexpr std::string_view kComPrefix = "COM";

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::optional<int> ComPortOfLine(std::string_view line) {
    if (!StartsWithNoCase(line, kComPrefix)) return kDefaultComPort;
    // Rounded half to even, as the port number was always rounded.
    double port = std::nearbyint(LeadingNumber(TrimBlanks(line.substr(kComPrefix.size()))));
    if (port < std::numeric_limits<std::int16_t>::min() || port > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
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
    d.SpeechNumber = Cp1252ToUtf8(*speech);
    for (int i = 0; i < kServiceCount; ++i) {
        auto item = cursor.ReadField();
        if (!item) {
            SetError(error, "the file ends after " + std::to_string(i) + " of the " + std::to_string(kServiceCount) +
                                " test enables");
            return std::nullopt;
        }
        d.ServiceDefaults[i] = Cp1252ToUtf8(*item);
    }
    auto comLine = cursor.ReadLine();
    if (!comLine) {
        SetError(error, "the file ends before the COM port line");
        return std::nullopt;
    }
    auto port = ComPortOfLine(*comLine);
    if (!port) {
        SetError(error, "the COM port number is out of range: " + Cp1252ToUtf8(*comLine));
        return std::nullopt;
    }
    d.ComPort = *port;
    static constexpr const char* kLimitNames[] = {"U-bus voltage low", "U-bus voltage high", "S-bus voltage low",
                                                  "S-bus voltage high", "level low",          "level high"};
    float* limits[] = {&d.UBusLow, &d.UBusHigh, &d.SBusLow, &d.SBusHigh, &d.LevelLow, &d.LevelHigh};
    for (std::size_t i = 0; i < std::size(limits); ++i) {
        auto line = cursor.ReadLine();
        if (!line) {
            SetError(error, std::string("the file ends before the ") + kLimitNames[i] + " line");
            return std::nullopt;
        }
        *limits[i] = static_cast<float>(LeadingNumber(*line));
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
    if (!d) SetError(error, path + ": " + why);
    return d;
}

}  // namespace lintor
