#pragma once
// LocationCode: the status a failure record carries in ErrorCodeA, saying
// which module, job and place reported it: module | sub-code << 8 | site << 16.
//
// Sites are numbered by hand from 1, unique among the places of one module
// and sub-code. A Site is checked when the code is compiled: it is never 0
// and stays below bit 31, so every LocationCode is positive (it survives a
// trip through wParam unchanged) and never 0, 1 or a fixed result code.
#include <cstdint>

namespace devlink {

enum class LocationModule : std::uint8_t {
    JobExports = 1,
    Translation = 2,              // results of the tester, also the converter's test results
    ConverterSupplementary = 3,   // the converter's supplementary-service results
    ConverterLoading = 4,         // the converter's loading and header
    FirmwareLoader = 5,
};

// Sub-codes of the modules that do not use the job id.
inline constexpr std::int32_t kSubCodeConverterSupplementary = 2;
inline constexpr std::int32_t kSubCodeConverterLoading = 1;
inline constexpr std::int32_t kSubCodeConverterHeader = 2;
inline constexpr std::int32_t kSubCodeFirmwareLoader = 3;

class Site {
public:
    static constexpr std::uint32_t kMax = 0x7FFF;

    consteval Site(std::uint32_t number) : number_(number) {  // NOLINT: implicit on purpose
        if (number == 0 || number > kMax) throw "a site is a number from 1 to 0x7FFF";
    }
    constexpr std::uint32_t Number() const { return number_; }

private:
    std::uint32_t number_;
};

inline constexpr std::uint32_t kLocationSubCodeMask = 0xFF;
inline constexpr int kLocationSubCodeShift = 8;
inline constexpr int kLocationSiteShift = 16;

// `subCode` is a job id (0 to 30) or one of the fixed sub-codes above; only
// its low 8 bits are kept.
constexpr std::int32_t LocationCode(LocationModule module, std::int32_t subCode, Site site) {
    const std::uint32_t code = static_cast<std::uint32_t>(module) |
                               (static_cast<std::uint32_t>(subCode) & kLocationSubCodeMask) << kLocationSubCodeShift |
                               site.Number() << kLocationSiteShift;
    return static_cast<std::int32_t>(code);
}

}  // namespace devlink
