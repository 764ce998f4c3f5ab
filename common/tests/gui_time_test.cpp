/*
 * Checks how GuiTime scales durations and which values it accepts as a scale, set directly or
 * through the environment. The scale is shared by the whole process, so the fixture saves it
 * before each test, then puts it back and removes the environment variable afterwards.
 */
#include "common/gui_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <limits>

namespace lintor {
namespace {

// Restores the scale that the other tests of the program expect.
class GuiTimeScale : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GuiTime::Scale(); }
    void TearDown() override {
        GuiTime::SetScale(saved_);
        ::unsetenv(kTimeScaleVariable);
    }
    double saved_ = 1;
};

TEST_F(GuiTimeScale, ScalesEveryDurationAndKeepsPositiveOnesPositive) {
    GuiTime::SetScale(1);
    EXPECT_EQ(GuiTime::Ms(10000), 10000);
    GuiTime::SetScale(0.01);
    EXPECT_EQ(GuiTime::Ms(10000), 100);
    EXPECT_EQ(GuiTime::Ms(250), 3);  // 2.5 rounds up
    EXPECT_EQ(GuiTime::Ms(10), 1);   // never 0
    EXPECT_EQ(GuiTime::Ms(0), 0);
    EXPECT_EQ(GuiTime::Ms(-5), 0);
    // 30000 ms times 1e6 is 3e10, more than an int holds, so the result stops at the largest int
    // instead of overflowing.
    GuiTime::SetScale(1e6);
    EXPECT_EQ(GuiTime::Ms(30000), std::numeric_limits<int>::max());
}

TEST_F(GuiTimeScale, OnlyAPositiveFiniteNumberSetsTheScale) {
    GuiTime::SetScale(0.5);
    // A refused value leaves the scale as it was, so 0.5 must survive all four attempts.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        GuiTime::SetScale(bad);
    EXPECT_EQ(GuiTime::Scale(), 0.5);

    EXPECT_EQ(ParseTimeScale("0.01"), 0.01);
    EXPECT_EQ(ParseTimeScale("2"), 2.0);
    // "0.5x" begins with a valid number, so the whole text has to parse, not just its start.
    for (const char* bad : {"", "0", "-1", "abc", "0.5x", "inf", "nan", " "})
        EXPECT_FALSE(ParseTimeScale(bad).has_value()) << bad;
}

TEST_F(GuiTimeScale, TheEnvironmentSetsTheScaleForAWholeProgram) {
    GuiTime::SetScale(1);
    ::setenv(kTimeScaleVariable, "junk", 1);
    GuiTime::ScaleFromEnvironment();
    EXPECT_EQ(GuiTime::Scale(), 1.0);
    ::setenv(kTimeScaleVariable, "0.01", 1);
    GuiTime::ScaleFromEnvironment();
    EXPECT_EQ(GuiTime::Scale(), 0.01);
    EXPECT_EQ(GuiTime::Ms(10000), 100);
}

}  // namespace
}  // namespace lintor
