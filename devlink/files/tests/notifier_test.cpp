/*
 * Checks where the protocol reader's message boxes and beeps end up: in the trace sink by default,
 * in a notifier the program sets, or in a plain callback with a context pointer. Small unsupported
 * inputs raise the notices, and the tests look at which receiver got them. Sink, notifier and
 * callback are set through free functions and outlive a test, so the fixture installs the sink
 * before each test and clears all three afterwards.
 */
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
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        SetTraceSink([this](std::string_view text) { traced.emplace_back(text); });
    }
    void TearDown() override {
        SetNotifier(nullptr);
        SetNoticeCallback(nullptr, nullptr);
        SetTraceSink(nullptr);
    }
    std::vector<std::string> traced;
};

TEST_F(NotifierTest, DefaultTracesBoxesAndBeepsAndReturns) {
    CMeasureProtocol p;  // no notifier of its own
    std::vector<std::uint8_t> file(400, 0);
    // Offset 320 is the first byte after the file headers, where the version is read.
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
    // The same p now reports to the trace, so a protocol without its own notifier finds the
    // receiver at each notice, not at construction.
    SetNotifier(nullptr);
    p.AddFirstChunk(std::vector<std::uint8_t>{7, 0, 0, 0});
    EXPECT_EQ(traced.size(), 1u);
}

struct Notice {
    int kind;
    int icon;
    std::string text;
    bool operator==(const Notice&) const = default;
};

void RecordNotice(void* context, std::int32_t kind, std::int32_t icon, const char* text) {
    // The text is copied into a std::string, so the Notice does not depend on the pointer after
    // the call.
    static_cast<std::vector<Notice>*>(context)->push_back({kind, icon, text});
}

TEST_F(NotifierTest, ProgramCallbackGetsBoxesAndBeepsUntilANullOneRestoresTheTrace) {
    std::vector<Notice> notices;
    SetNoticeCallback(&RecordNotice, &notices);
    CMeasureProtocol p;
    p.AddFirstChunk(std::vector<std::uint8_t>{7, 0, 0, 0});
    p.AddFirstChunk(std::vector<std::uint8_t>{4, 0, 0, 0, 99});  // a block id no table knows
    std::vector<std::uint8_t> file(400, 0);
    file[320] = 9;
    EXPECT_EQ(p.ParseFile(file), 0);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].kind, NOTICE_BOX);
    EXPECT_EQ(notices[0].icon, NOTICE_ICON_NONE);
    EXPECT_THAT(notices[0].text, ::testing::MatchesRegex("Unsupported protocol version 7!\n"
                                                         "Please download the new program version from .+\\."));
    EXPECT_EQ(notices[1], (Notice{NOTICE_BEEP, NOTICE_ICON_WARNING, "unknown measurement block id"}));
    EXPECT_EQ(notices[2], (Notice{NOTICE_BOX, NOTICE_ICON_WARNING, "This protocol type is not supported!"}));
    EXPECT_TRUE(traced.empty());

    // The null callback decides; the context passed with it receives nothing more, so notices
    // stays at three.
    SetNoticeCallback(nullptr, &notices);
    p.AddFirstChunk(std::vector<std::uint8_t>{7, 0, 0, 0});
    EXPECT_EQ(notices.size(), 3u);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_THAT(traced[0], ::testing::StartsWith("Unsupported protocol version 7!"));
}

TEST_F(NotifierTest, NoSinkDropsTheText) {
    SetTraceSink(nullptr);
    CurrentNotifier().ShowMessage("dropped", BoxIcon::None);
    EXPECT_TRUE(traced.empty());
}

}  // namespace
}  // namespace devlink
