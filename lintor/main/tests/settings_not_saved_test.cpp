// Settings that cannot be written: the user is told once which file and
// why, and whether the hardware generation will be asked for again; the
// file stays as it was. Root may write anything, so the writes fail by a
// config folder whose place a file has taken, or by a limit on the size of
// the files this process may write (as a full disk refuses them).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QFile>
#include <QSettings>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "lintor/desktop/user_settings.h"
#include "lintor/main/tests/headless_start.h"
#include "lintor/runs/run_control.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotADirectory = "Not a directory";
constexpr const char* kFileTooLarge = "File too large";

std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Keeps what the program would show.
struct Recorder {
    Recorder() : shown(std::exchange(showSettingsNotSaved, [this](const QString& message) { said << message; })) {}
    ~Recorder() { showSettingsNotSaved = shown; }
    std::function<void(const QString&)> shown;
    QStringList said;
};

// Files this process writes may not grow past a few bytes while it lives.
class FileSizeLimit {
public:
    static constexpr rlim_t kBytes = 16;
    FileSizeLimit() {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = kBytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST(SettingsNotSaved, EachWayOfWritingTellsOnceWhichFileAndWhyAndLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        bool storedHardware;  // the file holds a generation; else its folder's place is a file
        const char* reason;
    };
    for (const Case& c : {Case{"folder taken by a file", false, kNotADirectory},
                          Case{"a file that cannot grow", true, kFileTooLarge}}) {
        SCOPED_TRACE(c.name);
        HeadlessStart start;  // the user folders of its own
        const fs::path settings = UserSettingsPath().toStdString();
        const fs::path taken = c.storedHardware ? settings : settings.parent_path();
        fs::create_directories(taken.parent_path());
        std::ofstream(taken) << "[Software]\nHWtype=1\nVersion=2.04-0\n";
        const std::string before = Content(taken);
        Recorder recorder;
        {
            std::optional<FileSizeLimit> limit;
            if (c.storedHardware) limit.emplace();
            // A change written when its object ends, one written by Save, one
            // from the event loop.
            UserSettings().setValue(kHardwareTypeSetting, "2");
            auto history = UserSettings();
            history.setValue("B1 Numbers/1", "0301234");
            EXPECT_FALSE(history.Save());
            auto* owned = OwnedUserSettings(nullptr);
            owned->setValue("Parameters/ToolBar", "0");
            start.Settle();
            delete owned;
        }
        EXPECT_EQ(Content(taken), before);
        ASSERT_EQ(recorder.said.size(), 1) << recorder.said.join("\n---\n").toStdString();
        const QString message = recorder.said.front();
        EXPECT_TRUE(message.startsWith("The settings could not be saved in " + UserSettingsPath() + ": " + c.reason +
                                       ".\r\n"))
            << message.toStdString();
        EXPECT_EQ(message.contains("will be asked for again"), !c.storedHardware) << message.toStdString();
    }
}

// The whole start with a config folder that cannot be made: one message,
// shown by the program's own box, whatever the start, the hardware choice
// and a run's number history try to write after it.
TEST(SettingsNotSaved, TheStartSaysItOnceInTheProgramsMessageBox) {
    HeadlessStart start;
    const fs::path folder = fs::path(UserSettingsPath().toStdString()).parent_path();
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder\n";
    start.chooseHardware = [](QWidget*) { UserSettings().setValue(kHardwareTypeSetting, "2"); };
    start.Start();
    NumberHistory history;
    history.B1History[1] = "0301234";
    start.window->Run().hooks.storeHistory(history);
    start.Settle();
    ASSERT_EQ(start.boxes.size(), 1) << start.boxes.join("\n---\n").toStdString();
    EXPECT_TRUE(start.boxes.front().startsWith("Lintor: The settings could not be saved in " + UserSettingsPath() +
                                               ": " + kNotADirectory))
        << start.boxes.front().toStdString();
    EXPECT_TRUE(start.boxes.front().contains("The hardware generation will be asked for again at the next start."));
    EXPECT_EQ(Content(folder), "not a folder\n");
}

}  // namespace
}  // namespace lintor
