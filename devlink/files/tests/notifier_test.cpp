#include "devlink/files/notifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devlink/files/measure_protocol.h"
#include "devlink/files/tests/test_support.h"

namespace devlink {
namespace {

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTraceSink([this](std::string_view text) { traced.emplace_back(text); });
    }
    void TearDown() override {
        SetNotifier(nullptr);
        SetTraceSink(nullptr);
    }
    std::vector<std::string> traced;
};

TEST_F(NotifierTest, DefaultTracesBoxesAndBeepsAndReturns) {
    CMeasureProtocol p;  // no notifier of its own
    std::vector<std::uint8_t> file(400, 0);
    file[320] = 9;
    EXPECT_EQ(p.ParseFile(file), 0);
    p.AddFirstChunk(std::vector<std::uint8_t>{4, 0, 0, 0, 9});
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0], "This protocol type is not supported!");
    EXPECT_THAT(traced[1], ::testing::StartsWith("beep: "));
}

TEST_F(NotifierTest, ProgramNotifierReplacesTheDefault) {
    testing::RecordingNotifier program;
    SetNotifier(&program);
    CMeasureProtocol p;
    p.AddFirstChunk(std::vector<std::uint8_t>{7, 0, 0, 0});
    ASSERT_EQ(program.boxes.size(), 1u);
    EXPECT_THAT(program.boxes[0].text, ::testing::StartsWith("Unsupported protocol version 7!\n"));
    EXPECT_TRUE(traced.empty());
    SetNotifier(nullptr);
    p.AddFirstChunk(std::vector<std::uint8_t>{7, 0, 0, 0});
    EXPECT_EQ(traced.size(), 1u);
}

TEST_F(NotifierTest, NoSinkDropsTheText) {
    SetTraceSink(nullptr);
    CurrentNotifier().ShowMessage("dropped", BoxIcon::None);
    EXPECT_TRUE(traced.empty());
}

}  // namespace
}  // namespace devlink
