#pragma once
// Texts the job API builds from the tester's values: stored-test entries,
// line types and line states, layer 1 restrictions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "devlink/core/job_state.h"

namespace devlink {

// "%.2d -%s- Last Save [%.2d] %.2d.%.2d.%.2d %.2dh %.2dm" of one entry of
// the stored-test list, at most 63 characters.
std::string StoredTestEntryText(std::span<const std::uint8_t, kStoredTestEntrySize> entry);
std::string StoredTestStatusName(std::uint8_t status);

// The interface code of a line type, by the first matching row of the
// line-type table; a type not in it is its own code.
std::uint8_t InterfaceCodeOfLineType(std::int32_t lineType);
// The line-type text of an interface code, or the code in decimal.
std::string LineTypeText(std::uint8_t interfaceCode);
// The state text of a found line, or the value in decimal.
std::string LineStateText(std::uint8_t state);
std::string RestrictionText(std::uint8_t index);

}  // namespace devlink
