#pragma once
// The defaults file "dat/Default.dat": 19 text lines read at start by the
// main program and the Firmware program.
//   1      speech test number (whole line)
//   2..12  40 test enables "0"/"1", comma separated: 5 bearer services,
//          11 teleservices, 24 supplementary services
//   13     COM port: "com", the number, ":"
//   14..19 U-bus voltage low/high, S-bus voltage low/high, level low/high
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lintor {

inline constexpr int kBearerServiceCount = 5;
inline constexpr int kTeleserviceCount = 11;
inline constexpr int kSupplementaryServiceCount = 24;
inline constexpr int kServiceCount = kBearerServiceCount + kTeleserviceCount + kSupplementaryServiceCount;
// A COM line that does not begin with "COM" selects this port.
inline constexpr int kDefaultComPort = 1;

struct Defaults {
    std::string SpeechNumber;
    // In the order of the services page's boxes: bearer, tele, supplementary.
    std::array<std::string, kServiceCount> ServiceDefaults;
    int ComPort = kDefaultComPort;
    float UBusLow = 0, UBusHigh = 0, SBusLow = 0, SBusHigh = 0;
    float LevelLow = 0, LevelHigh = 0;
};

// Reads the file's bytes (Windows-1252). nullopt with *error set when the
// file ends before its last value or the COM port number is out of range.
std::optional<Defaults> ParseDefaults(std::string_view bytes, std::string* error);
// Also reports a file that cannot be read.
std::optional<Defaults> LoadDefaults(const std::string& path, std::string* error);

// The COM port of a line 13: the rest after "COM" (any case) read as a
// rounded number, kDefaultComPort when the line does not begin with "COM";
// nullopt when the number does not fit a port number variable.
std::optional<int> ComPortOfLine(std::string_view line);

}  // namespace lintor
