// Names the program opens that a FIFO or a folder has taken: the start and
// Trace On answer promptly, leave the thing as it is and say what they
// could not use. An open that waits is set free after a while (the FIFO gets
// its other end, the thing goes), so such a fault fails on the time taken
// instead of hanging the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "lintor/desktop/report_file_type.h"
#include "lintor/desktop/user_settings.h"
#include "lintor/main/tests/headless_start.h"
#include "lintor/main/toolbar_commands.h"
#include "lintor/runs/run_control.h"
#include "testing/files/bad_files.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;
using testing_files::BadFile;

constexpr auto kAnswersWithin = std::chrono::seconds(2);
constexpr auto kSetFreeAfter = std::chrono::seconds(5);
constexpr auto kSetFreeStep = std::chrono::milliseconds(50);

// After kSetFreeAfter, and again and again until it ends: opens the FIFO's
// other end (which ends an open waiting on either side) and removes
// whatever is at `path`.
class SetFree {
public:
    explicit SetFree(fs::path path)
        : thread_([this, path = std::move(path)] {
              std::unique_lock lock(mutex_);
              if (wake_.wait_for(lock, kSetFreeAfter, [this] { return done_; })) return;
              while (!wake_.wait_for(lock, kSetFreeStep, [this] { return done_; })) {
                  const int other = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
                  std::error_code ignored;
                  fs::remove_all(path, ignored);
                  if (other >= 0) ::close(other);
              }
          }) {}
    ~SetFree() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

enum class Moment { Start, TraceOn };

struct Place {
    const char* name;
    Moment when;
    QString (*path)(const HeadlessStart& start);
    // What the program says of it, with %1 for the path; empty: nothing is said.
    const char* said;
};

const Place kPlaces[] = {
    {"settings file", Moment::Start,
     [](const HeadlessStart& s) { return s.Home("xdg_config_home/lintor/Lintor.ini"); },
     "The settings file %1 cannot be used: not a regular file."},
    {"settings lock file", Moment::Start,
     [](const HeadlessStart& s) { return s.Home("xdg_config_home/lintor/Lintor.ini.lock"); },
     "The lock file %1 of the settings cannot be used: not a regular file."},
    {"dat/path.dat", Moment::Start, [](const HeadlessStart& s) { return s.Program("dat/path.dat"); },
     "cannot write %1: not a regular file"},
    {"report type package", Moment::Start,
     [](const HeadlessStart& s) { return s.Home(QString("xdg_data_home/") + kReportMimePackage); },
     "the report file type is not registered: cannot write %1: not a regular file"},
    // A picture that cannot be read leaves the colour behind it, as a missing one does.
    {"background picture", Moment::Start, [](const HeadlessStart& s) { return s.Program(kTextureFile); }, ""},
    {"trace file", Moment::TraceOn, [](const HeadlessStart& s) { return s.Program("Corvane_Lintor_Tests/t.QDV"); },
     "Error in Opening this File!, This File may be locked by another Application\n%1: not a regular file"},
};

TEST(OutsidePaths, AFifoOrAFolderWhereTheProgramOpensAFileIsSaidPromptlyAndLeftAsItIs) {
    ::signal(SIGPIPE, SIG_IGN);  // a FIFO set free has no reader left
    for (const Place& place : kPlaces) {
        for (const BadFile kind : {BadFile::Fifo, BadFile::Folder}) {
            SCOPED_TRACE(std::string(place.name) + " as " + testing_files::BadFileName(kind));
            HeadlessStart start;
            const QString path = place.path(start);
            testing_files::MakeBadFile(kind, path.toStdString(), 0);
            const auto type = fs::symlink_status(path.toStdString()).type();
            ::testing::internal::CaptureStderr();
            std::chrono::milliseconds took{};
            {
                SetFree setFree(path.toStdString());
                if (place.when == Moment::Start) {
                    took = start.Start();
                } else {
                    start.Start();
                    start.window->State().SerialLinkOpen = true;
                    start.window->toolbarCommands->chooseTraceFile = [&](QString* chosen) {
                        *chosen = path;
                        return true;
                    };
                    const auto clicked = std::chrono::steady_clock::now();
                    start.window->toolbarCommands->BtnEnh1_Click(kToolTrace);
                    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 clicked);
                    EXPECT_FALSE(start.window->toolbarCommands->Tracing);
                }
                start.Settle();
                EXPECT_LT(took, kAnswersWithin);
                EXPECT_EQ(fs::symlink_status(path.toStdString()).type(), type) << "left as it is";
                start.window.reset();  // its last writes of the settings, still with the thing in place
            }
            const QString said = start.boxes.join("\n") + "\n" + QString::fromStdString(::testing::internal::GetCapturedStderr());
            if (*place.said != '\0') {
                EXPECT_TRUE(said.contains(QString(place.said).replace("%1", path))) << said.toStdString();
            } else {
                EXPECT_FALSE(said.contains(path)) << said.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace lintor
