#pragma once
// The places of the replay converter that report a LocationCode (the test
// results' places are in devlink/events/translation_sites.h).
#include "devlink/core/location_code.h"

namespace devlink::sites {

// LocationModule::ConverterLoading, kSubCodeConverterLoading: the file could not be read.
inline constexpr Site kFileNotLoaded = 1;
// LocationModule::ConverterLoading, kSubCodeConverterHeader: no configuration block.
inline constexpr Site kNoConfiguration = 1;
// LocationModule::ConverterSupplementary: a status character of no known meaning.
inline constexpr Site kUnknownStatus = 1;
// LocationModule::JobExports, job 20: a conversion export's own checks.
inline constexpr Site kNoPath = 12;
inline constexpr Site kUnknownAction = 13;

}  // namespace devlink::sites
