#pragma once
// The places of the result translation (LocationModule::Translation) that
// report a LocationCode, in one list so that no two share a number: the live
// reply decoders, the other events, and the converter's test results.
#include "devlink/core/location_code.h"
#include "devlink/devlink.h"

namespace devlink::sites {

// Live replies.
inline constexpr Site kStatus = 1;
inline constexpr Site kPassed = 2;
inline constexpr Site kUnexpected = 3;
inline constexpr Site kDataCallBreak = 4;
inline constexpr Site kInterim = 10;
inline constexpr Site kForwardingEntry = 11;
// Other events.
inline constexpr Site kRemoteEnded = 5;
inline constexpr Site kNoConnection = 6;
inline constexpr Site kErrorText = 7;
inline constexpr Site kListUnasked = 8;
inline constexpr Site kFileNotSaved = 9;
// The converter's test results.
inline constexpr Site kConvertedPassed = 12;
inline constexpr Site kConvertedFailed = 13;

static_assert(LocationCode(LocationModule::Translation, DVLC_BERT, kInterim) == RESULT_BERT_INTERIM_LOCATION,
              "the main program tells interim bit error reports by this code");

}  // namespace devlink::sites
