#pragma once
// The test blocks of the test requests, built from the request's arguments
// and the call numbers that SetConfiguration stored. Every block starts
// zero-filled; byte 0 (the sequence number) stays 0, the connection sets it.
//
// Arguments never lead outside a table: an index out of range takes the
// row given for it (a template index below 0 counts as 0), and the exports
// hand a null text in as empty.
#include <cstdint>
#include <optional>
#include <string_view>

#include "devlink/connection/tester_test_block_layout.h"
#include "devlink/core/job_state.h"

namespace devlink::blocks {

// The test types and the offsets read back are in
// devlink/connection/tester_test_block_layout.h.

// SetConfiguration's numbers.
struct CallNumbers {
    std::string_view b1;
    std::string_view b2;
    std::string_view speech;
};

TestBlockBytes Layer1();
TestBlockBytes Layer2();

// Direction 0: B1 calls B2; 1: B2 calls B1.
TestBlockBytes DataCall(std::int32_t direction, const CallNumbers& numbers);

// Kinds 0 to 15 are the bearer services and teleservices; kServiceByTemplate
// describes the call by a bearer-capability template and a high layer
// compatibility; any other kind has no block.
inline constexpr std::int32_t kServiceByTemplate = 16;
std::optional<TestBlockBytes> Service(std::int32_t kind, std::int32_t value, std::int32_t templateIndex,
                                      const CallNumbers& numbers);

// The tester's code of a supplementary service, or nothing for a caller code not in the table.
std::optional<std::uint8_t> SupplementaryTesterCode(std::int32_t callerCode);
// Tester code 23 (and with `numberForCode4` code 4) sends `number` in place of the B2 number.
TestBlockBytes Supplementary(std::uint8_t testerCode, std::int32_t bearerKind, std::string_view number,
                             std::string_view userText, const CallNumbers& numbers, bool numberForCode4 = false);

// "hh:mm": two decimal numbers of one byte each, or both 0 (no set duration).
struct Duration {
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    bool operator==(const Duration&) const = default;
};
Duration ParseDuration(std::string_view text);

struct BertRequest {
    std::int32_t channel;       // 0: no channel's number; 1: B1; any other: B2
    std::int32_t serviceIndex;  // 0 to 15
    Duration duration;
    std::int32_t patternIndex;  // 0 to 2
    std::string_view number;
};
TestBlockBytes Bert(const BertRequest& request, const CallNumbers& numbers);

TestBlockBytes ForwardingQuery(std::string_view number);
TestBlockBytes ForwardingErase(std::int32_t forwardType, std::int32_t service, std::string_view number);
TestBlockBytes ForwardingRegister(std::int32_t forwardType, std::int32_t service, std::string_view number,
                                  std::string_view forwardTo);

}  // namespace devlink::blocks
