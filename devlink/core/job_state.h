#pragma once
// The state the job exports, the event translation and the converter share.
// One instance lives in the library's JobApi; touch it only while holding
// JobApi::Hold().
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "devlink/devlink.h"

namespace devlink {

class CDravikComm;  // the tester connection, owned by the handle functions

inline constexpr std::size_t kTestBlockSize = 187;
using TestBlockBytes = std::array<std::uint8_t, kTestBlockSize>;

// The last list of tests stored in the tester, as the list reply gave it.
inline constexpr std::size_t kStoredTestEntries = 20;
inline constexpr std::size_t kStoredTestEntrySize = 9;
struct StoredTestList {
    std::uint8_t count = 0;
    std::array<std::array<std::uint8_t, kStoredTestEntrySize>, kStoredTestEntries> entries{};
};

enum class DataCallPhase : std::int32_t {
    Idle = 0,
    Running = 1,
    BreakingOff = 2,
};

inline constexpr std::size_t kCallNumberTexts = 3;
inline constexpr std::size_t kIdentityTextSize = RESULT_TEXT_SIZE + 1;
using RecordText = std::array<char, RESULT_TEXT_SIZE>;

struct JobState {
    std::int32_t currentJob = DVLC_NONE;
    ResultRecord currentRecord{};      // what the exports fill and post; cleared when a job begins
    CDravikComm* connection = nullptr;  // null when not connected
    bool configured = false;           // SetConfiguration ran since the last TestThread
    bool termination = false;          // line termination wanted
    std::string b1Number;
    std::string b2Number;
    std::string speechNumber;
    TestBlockBytes lastTestBlock{};  // the block of the last test started
    DataCallPhase dataCallPhase = DataCallPhase::Idle;
    StoredTestList storedTests;
    std::string uploadTarget;  // target path of a running UploadTR
    std::string traceTarget;   // path given to TraceOn; empty when no trace runs
    std::array<RecordText, kCallNumberTexts> callNumberTexts{};  // of the last unsolicited call-numbers reply
    std::array<char, kIdentityTextSize> identityText{};          // the tester's identity line
};

}  // namespace devlink
