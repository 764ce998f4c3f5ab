#include "common/defaults.h"

#include <gtest/gtest.h>

namespace lintor {
namespace {

const char* const kEnableLines =
    "1,1,1,0,1\r\n"
    "1,0,0,0,0,0\r\n"
    "0,0,0,0,0\r\n"
    "1,1,1,1,1\r\n"
    "1,1,0,0,0\r\n"
    "0,0,0,0,0\r\n"
    "0,0,0,0\r\n"
    "1,1\r\n"
    "0\r\n"
    "0\r\n"
    "1\r\n";

std::string File(const std::string& comLine, const std::string& limits = "20\r\n90\r\n30\r\n45\r\n-3.5\r\n3.5 dB\r\n") {
    return "0891234567\r\n" + std::string(kEnableLines) + comLine + "\r\n" + limits;
}

TEST(Defaults, ReadsEveryValue) {
    std::string error;
    auto d = ParseDefaults(File("com3:"), &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->SpeechNumber, "0891234567");
    EXPECT_EQ(d->ServiceDefaults[0], "1");
    EXPECT_EQ(d->ServiceDefaults[3], "0");
    EXPECT_EQ(d->ServiceDefaults[5], "1");  // telephony
    EXPECT_EQ(d->ServiceDefaults[39], "1");
    EXPECT_EQ(d->ComPort, 3);
    EXPECT_FLOAT_EQ(d->UBusLow, 20);
    EXPECT_FLOAT_EQ(d->UBusHigh, 90);
    EXPECT_FLOAT_EQ(d->SBusLow, 30);
    EXPECT_FLOAT_EQ(d->SBusHigh, 45);
    EXPECT_FLOAT_EQ(d->LevelLow, -3.5f);
    EXPECT_FLOAT_EQ(d->LevelHigh, 3.5f);  // a unit after the number is ignored
}

TEST(Defaults, ComLineRules) {
    const std::pair<const char*, int> cases[] = {
        {"com12:", 12}, {"COM3", 3},  {"Com 4 :", 4}, {"com", 0},
        {"port 5", 1},  {"", 1},      {"com2.5:", 2}, {"com3.5:", 4},  // rounded half to even
    };
    for (const auto& [line, port] : cases) {
        std::string error;
        auto d = ParseDefaults(File(line), &error);
        ASSERT_TRUE(d) << line << ": " << error;
        EXPECT_EQ(d->ComPort, port) << line;
    }
}

TEST(Defaults, ItemsMayBeSpreadAndQuoted) {
    // 40 items on two lines, some quoted (a quoted item may hold a comma).
    std::string items = "\"1\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\"0,x\"\r\n";
    for (int i = 20; i < kServiceCount; ++i) items += (i == 20 ? "" : ",") + std::string(i == 39 ? "1" : "0");
    std::string error;
    auto d = ParseDefaults("123\r\n" + items + "\r\ncom1:\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->ServiceDefaults[0], "1");
    EXPECT_EQ(d->ServiceDefaults[19], "0,x");
    EXPECT_EQ(d->ServiceDefaults[39], "1");
    EXPECT_EQ(d->ComPort, 1);
    EXPECT_FLOAT_EQ(d->LevelHigh, 6);
}

TEST(Defaults, RefusesAShortFileOrAPortNumberThatCannotBeHeld) {
    const std::string full = File("com1:");
    for (std::size_t cut : {std::size_t{0}, std::size_t{12}, std::size_t{40}, full.size() - 9}) {
        std::string error;
        EXPECT_FALSE(ParseDefaults(full.substr(0, cut), &error)) << cut;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(ParseDefaults(File("com99999999:"), &error));
    EXPECT_NE(error.find("out of range"), std::string::npos);
}

TEST(Defaults, EmptyLimitLinesReadAsZero) {
    std::string error;
    auto d = ParseDefaults(File("com1:", "\r\nV\r\n\r\n\r\n\r\n\r\n"), &error);
    ASSERT_TRUE(d) << error;
    EXPECT_FLOAT_EQ(d->UBusHigh, 0);
}

TEST(Defaults, MissingFileIsReported) {
    std::string error;
    EXPECT_FALSE(LoadDefaults("/nonexistent/dat/Default.dat", &error));
    EXPECT_NE(error.find("/nonexistent/dat/Default.dat"), std::string::npos);
}

TEST(Defaults, TheShippedFileReads) {
    std::string error;
    auto d = LoadDefaults(LINTOR_DATA_DIR "/dat/Default.dat", &error);
    ASSERT_TRUE(d) << error;
    EXPECT_GE(d->ComPort, 1);
    EXPECT_LT(d->UBusLow, d->UBusHigh);
    EXPECT_LT(d->SBusLow, d->SBusHigh);
    EXPECT_LT(d->LevelLow, d->LevelHigh);
    // A tick value, perhaps with the marker of the one line type the service exists on.
    for (const auto& item : d->ServiceDefaults)
        EXPECT_TRUE(!item.empty() && item.size() <= 2 && (item[0] == '0' || item[0] == '1') && (item.size() == 1 || item[1] == 'M' || item[1] == 'P'))
            << item;
}

}  // namespace
}  // namespace lintor
