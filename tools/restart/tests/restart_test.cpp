// restart run as its own process from a temporary program folder, with a
// stub Lintor that records each start.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <filesystem>

#include "testing/pty/pty.h"
#include "testing/tool_process/tool_process.h"

namespace fs = std::filesystem;
using tool_process::ReadRecord;
using tool_process::RunTool;
using tool_process::WaitForRecordLines;

namespace {

constexpr double kTimeScale = 0.05;
constexpr int kScaledWaitMs = 100;  // 2000 ms at kTimeScale
// Long enough for the test to look while the stub still runs: restart ends right after starting
// it.
constexpr int kStubLifeMs = 300;
constexpr int kWaitMs = 5000;

// restart looks for Lintor beside its own executable, so each test copies the program into a fresh
// folder and decides whether a stub stands next to it.
class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(RESTART_PROGRAM, Restart());
        // Shortens restart's delay of 2000 ms to 100 ms.
        environment_.insert("LINTOR_TIME_SCALE", QString::number(kTimeScale));
    }
    fs::path Restart() const { return folder_.Path() / "restart"; }
    fs::path Record() const { return folder_.Path() / "starts.txt"; }
    fs::path Ended() const { return folder_.Path() / "ended.txt"; }
    void WriteStubLintor() {
        // The stub lives on a while after its start, so the test sees it outlive restart.
        tool_process::WriteRecordingStub(folder_.Path() / "Lintor", Record(),
                                          "sleep " + std::to_string(kStubLifeMs / 1000.0) + "; echo end >> '" +
                                              Ended().string() + "'");
    }
    tool_process::ToolRun Run() {
        return RunTool(QString::fromStdString(Restart().string()), {}, folder_.Path(), environment_);
    }

    testing_pty::TempFolder folder_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(RestartTest, StartsLintorOnceWithoutArgumentsAfterTheWaitAndLetsItRunOn) {
    WriteStubLintor();
    const auto run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_GE(run.elapsedMs, kScaledWaitMs);
    // A restart that ignored the time scale would need at least 2000 ms and fail here.
    EXPECT_LT(run.elapsedMs, 2000);
    ASSERT_TRUE(WaitForRecordLines(Record(), 1, kWaitMs));
    EXPECT_EQ(ReadRecord(Record()), "0\n");
    // Run() returns when restart has ended, and the stub writes this file only after its 300 ms.
    EXPECT_FALSE(fs::exists(Ended())) << "Lintor ended before restart did";
    EXPECT_TRUE(WaitForRecordLines(Ended(), 1, kWaitMs)) << "Lintor did not outlive restart";
    // Read again after the stub's end, to show that no second start came in the meantime.
    EXPECT_EQ(ReadRecord(Record()), "0\n");
}

TEST_F(RestartTest, StartedTwiceStartsLintorTwice) {
    WriteStubLintor();
    EXPECT_EQ(Run().exitCode, 0);
    EXPECT_EQ(Run().exitCode, 0);
    // The stubs are detached, so their lines may come after Run() has returned.
    ASSERT_TRUE(WaitForRecordLines(Record(), 2, kWaitMs));
    EXPECT_EQ(ReadRecord(Record()), "0\n0\n");
}

TEST_F(RestartTest, MissingLintorGivesOneErrorLineAndAFailureStatus) {
    // No stub was written, so restart finds no file to start.
    const auto run = Run();
    EXPECT_NE(run.exitCode, 0);
    // A crash could also give a nonzero status, so it is ruled out separately.
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.standardError.count('\n'), 1);
    EXPECT_TRUE(run.standardError.contains("Lintor")) << run.standardError.toStdString();
}

}  // namespace
