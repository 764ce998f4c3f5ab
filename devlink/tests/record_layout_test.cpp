/*
 * Pins the binary layout of ResultRecord and the packing of location codes, both of which callers
 * see as plain numbers and bytes. The record tests fill a record through its members, copy it into
 * a byte array and look for the values at fixed offsets, so a moved, swapped or resized field
 * fails. The location code tests compare packed values with literal results and then check the
 * smallest and largest codes against the fixed result codes and the sign bit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devlink/core/location_code.h"
#include "devlink/devlink.h"

namespace devlink {
namespace {

std::int32_t ReadLe32(const std::uint8_t* bytes) {
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
    // shifted by 24 would reach the sign bit of an int.
    return static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Each integer field written with a distinct value must land at its offset of
// the wire layout; a swapped pair of fields of the same size shows here.
TEST(ResultRecordLayout, IntegersLieAtTheirOffsets) {
    struct Field {
        std::int32_t ResultRecord::*member;
        std::size_t offset;
    };
    const std::array<Field, 9> fields{{
        {&ResultRecord::reserved, 0},
        {&ResultRecord::PassA, 4},
        {&ResultRecord::ErrorCodeA, 8},
        {&ResultRecord::PassB, 12},
        {&ResultRecord::ErrorCodeB, 16},
        {&ResultRecord::PassC, 20},
        {&ResultRecord::ErrorCodeC, 24},
        {&ResultRecord::PassD, 28},
        {&ResultRecord::ErrorCodeD, 32},
    }};
    ResultRecord record{};
    // The low byte identifies the field, and the fixed 01 02 03 above it reveal a wrong byte order
    // or a shifted offset.
    for (std::size_t i = 0; i < fields.size(); ++i) record.*fields[i].member = 0x01020300 + static_cast<std::int32_t>(i);

    std::array<std::uint8_t, sizeof(ResultRecord)> bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(ReadLe32(bytes.data() + fields[i].offset), 0x01020300 + static_cast<std::int32_t>(i)) << "field " << i;
    }
}

TEST(ResultRecordLayout, TextsLieAtTheirOffsets) {
    // Nine integers of 4 bytes end at 36, and ten texts of 64 bytes from there end at 676, where
    // the path starts.
    constexpr std::size_t kFirstText = 36;
    constexpr std::size_t kPath = 676;
    ResultRecord record{};
    for (std::size_t i = 0; i < RESULT_TEXT_COUNT; ++i) {
        record.Strings[i][0] = static_cast<char>('A' + i);
        // Marking the last character as well as the first catches a text whose size changed
        // although its start did not.
        record.Strings[i][RESULT_TEXT_SIZE - 1] = static_cast<char>('a' + i);
    }
    record.StringPath[0] = 'P';
    record.StringPath[RESULT_PATH_SIZE - 1] = 'p';

    std::array<std::uint8_t, sizeof(ResultRecord)> bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    for (std::size_t i = 0; i < RESULT_TEXT_COUNT; ++i) {
        EXPECT_EQ(bytes[kFirstText + i * 64], 'A' + i) << "String" << static_cast<char>('A' + i);
        EXPECT_EQ(bytes[kFirstText + i * 64 + 63], 'a' + i) << "String" << static_cast<char>('A' + i);
    }
    EXPECT_EQ(bytes[kPath], 'P');
    EXPECT_EQ(bytes[kPath + 259], 'p');
    // The path's 260 bytes end at 676 + 260 = 936, so the record has no padding after it.
    EXPECT_EQ(bytes.size(), 936u);
}

TEST(LocationCode, PacksModuleSubCodeAndSite) {
    struct Case {
        std::int32_t code;
        std::uint32_t expected;
    };
    // The module fills the low byte, the sub-code the next and the site the bits from 16 up. Site
    // 300 is 0x12C, which gives the leading 012C of the third row.
    const std::array<Case, 5> cases{{
        {LocationCode(LocationModule::JobExports, DVLC_LAYER1, 1), 0x00010501},
        {LocationCode(LocationModule::Translation, DVLC_CFI_PROVIDE, 7), 0x00071D02},
        {LocationCode(LocationModule::ConverterSupplementary, kSubCodeConverterSupplementary, 300), 0x012C0203},
        {LocationCode(LocationModule::FirmwareLoader, kSubCodeFirmwareLoader, Site::kMax), 0x7FFF0305},
        // Only the low 8 bits of a sub-code count: it never spills into the site.
        {LocationCode(LocationModule::JobExports, 0x1FF, 1), 0x0001FF01},
    }};
    for (const Case& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(c.code), c.expected);
}

TEST(LocationCode, IsNeverZeroOneOrAFixedResultCodeAndStaysPositive) {
    // The smallest code possible: the lowest module, sub-code 0 and site 1.
    const std::int32_t smallest = LocationCode(LocationModule::JobExports, DVLC_NONE, 1);
    EXPECT_GT(smallest, RESULT_BERT_ENDED_EARLY);
    // The highest site, 0x7FFF, leaves the top bit clear, so even this code is positive as a
    // signed number.
    const std::int32_t largest = LocationCode(LocationModule::FirmwareLoader, 0xFF, Site::kMax);
    EXPECT_GT(largest, 0);
}

}  // namespace
}  // namespace devlink
