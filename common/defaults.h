#pragma once
// The defaults file "dat/Default.dat": 19 text lines read at start by the
// main program and the Firmware program, and whose COM line portsetup
// rewrites.
//   1      speech test number (whole line)
//   2..12  40 test enables "0"/"1", comma separated: 5 bearer services,
//          11 teleservices, 24 supplementary services
//   13     COM port: "com", the number, ":"
//   14..19 U-bus voltage low/high, S-bus voltage low/high, level low/high
// Every value is checked for what it must hold, so a line that is damaged,
// missing or one too many stops the reader at that line instead of moving
// every later value one place on.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lintor {

inline constexpr int kBearerServiceCount = 5;
inline constexpr int kTeleserviceCount = 11;
inline constexpr int kSupplementaryServiceCount = 24;
inline constexpr int kServiceCount = kBearerServiceCount + kTeleserviceCount + kSupplementaryServiceCount;
// The lines of a whole file.
inline constexpr int kDefaultsLineCount = 19;

// The speech number goes to the tester in a counted field of 24 characters.
inline constexpr std::size_t kMaxSpeechNumberLength = 24;
// COM ports are numbered 1 to 255: the link's records carry the port in one byte.
inline constexpr int kLowestComPort = 1;
inline constexpr int kHighestComPort = 255;
// A voltage or level limit: a number, perhaps followed by its unit ("3.5 dB").
inline constexpr std::size_t kMaxLimitLineLength = 24;

// Marker letters after a test enable's tick value: "M" bars the test on a
// point-to-point line, "P" on a point-to-multipoint line; "MP" bars it on a
// line whose protocol is unknown.
inline constexpr const char* kMarkerBarsPointToPoint = "M";
inline constexpr const char* kMarkerBarsMultipoint = "P";
inline constexpr const char* kMarkerBarsUnknownLine = "MP";

struct Defaults {
    std::string SpeechNumber;
    // In the order of the services page's boxes: bearer, tele, supplementary.
    std::array<std::string, kServiceCount> ServiceDefaults;
    int ComPort = kLowestComPort;
    float UBusLow = 0, UBusHigh = 0, SBusLow = 0, SBusHigh = 0;
    float LevelLow = 0, LevelHigh = 0;
};

// Reads the file's bytes (Windows-1252). nullopt with *error set when the
// file ends before its last value, or when a line does not hold what its
// place needs: the error names the line and what was expected there.
std::optional<Defaults> ParseDefaults(std::string_view bytes, std::string* error);
// Also reports a file that cannot be read; the error begins with the path.
std::optional<Defaults> LoadDefaults(const std::string& path, std::string* error);

// The COM port of a COM line: "COM" (any case), a number that rounds to
// kLowestComPort..kHighestComPort, perhaps ":" after it, blanks anywhere
// between; nullopt for any other line.
std::optional<int> ComPortOfLine(std::string_view line);

// Whether a test enable holds "0" or "1", perhaps followed by a marker.
bool IsTestEnable(std::string_view item);

}  // namespace lintor
