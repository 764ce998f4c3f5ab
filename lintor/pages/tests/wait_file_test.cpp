/*
 * Tests the wait for a written file without spending the real time limit. The manual clock stands
 * still until a test advances it, and zero-delay timers act from inside the wait, since they fire
 * when WaitAndMakeReadOnly pumps events.
 */
#include "lintor/pages/wait_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <filesystem>
#include <fstream>

#include "testing/qt/qt_test_support.h"
#include "testing/clock/manual_clock.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

class WaitFile : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        dir_ = fs::temp_directory_path() / ("lintor_wait_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    platform::ManualClock clock_;
};

TEST_F(WaitFile, MakesTheFileReadOnlyOnceItCanBeOpened) {
    const fs::path report = dir_ / "r.LNT";
    // The first attempt to open finds no file; the timer then creates it during event processing
    // and the next attempt succeeds.
    QTimer::singleShot(0, [&] { std::ofstream(report) << "x"; });  // appears while we wait
    EXPECT_EQ(WaitAndMakeReadOnly(QString::fromStdString(report.string()), kFileReadyTimeoutMs, clock_),
              FileReady::MadeReadOnly);
    struct stat st{};
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    // The mask drops the file type bits, leaving read permission for owner, group and others.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(WaitFile, GivesUpAfterTheTimeLimit) {
    // The folder "missing" does not exist, so the file cannot appear; the whole limit passes in
    // one step of the clock, after the first time check.
    QTimer::singleShot(0, [&] { clock_.Advance(kFileReadyTimeoutMs); });
    EXPECT_EQ(WaitAndMakeReadOnly(QString::fromStdString((dir_ / "missing" / "r.LNT").string()), kFileReadyTimeoutMs,
                                  clock_),
              FileReady::TimedOut);
}

}  // namespace
}  // namespace lintor
