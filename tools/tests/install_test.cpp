// `cmake --install` of this build into a temporary folder makes a program
// folder that works on its own: every file is in place, each library pair
// loads, and the installed Lintor and Firmware start headless from there.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testing/pty/pty.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInstallTimeoutMs = 60000;
// A generous bound for a loaded machine; a start that works ends the wait early.
constexpr int kStartTimeoutMs = 30000;
constexpr int kPollMs = 20;
constexpr double kTimeScale = 0.05;

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testing_pty::TempFolder;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(LINTOR_CMAKE, {"--install", LINTOR_BUILD_DIR, "--prefix", QString::fromStdString(Prefix().string())});
        installed_ = install.waitForFinished(kInstallTimeoutMs) && install.exitStatus() == QProcess::NormalExit &&
                     install.exitCode() == 0;
        output_ = install.readAll().toStdString();
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << output_; }

    static fs::path Prefix() { return folder_->Path() / "Lintor"; }

    // The installed `program`, started headless with a home of its own.
    static void Start(QProcess& process, const char* program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            environment.remove(name);
        }
        const fs::path home = folder_->Path() / (std::string("home-") + program);
        fs::create_directories(home / "runtime");
        environment.insert("HOME", QString::fromStdString(home.string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "runtime").string()));
        environment.insert("LINTOR_PORTS", QString::fromStdString((home / "ports").string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("LINTOR_TIME_SCALE", QString::number(kTimeScale));
        process.setProcessEnvironment(environment);
        // Started from elsewhere: the program finds its folder by its own path.
        process.setWorkingDirectory(QString::fromStdString(home.string()));
        process.start(QString::fromStdString((Prefix() / program).string()), {});
    }

    // Waits until `ready` holds while the program still runs.
    static bool RunsUntil(QProcess& process, const std::function<bool()>& ready) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kStartTimeoutMs) {
            if (process.state() == QProcess::NotRunning) return false;
            if (ready()) return true;
            process.waitForFinished(kPollMs);
        }
        return false;
    }

    static void Stop(QProcess& process) {
        process.terminate();
        if (!process.waitForFinished(kStartTimeoutMs)) process.kill();
        process.waitForFinished();
    }

    static testing_pty::TempFolder* folder_;
    static bool installed_;
    static std::string output_;
};

testing_pty::TempFolder* InstallTest::folder_ = nullptr;
bool InstallTest::installed_ = false;
std::string InstallTest::output_;

TEST_F(InstallTest, LaysOutTheProgramFolder) {
    for (const char* file : {"Lintor", "Firmware", "launcher", "portsetup", "restart"}) {
        EXPECT_TRUE(fs::is_regular_file(Prefix() / file)) << file;
        EXPECT_EQ(::access((Prefix() / file).c_str(), X_OK), 0) << file;
    }
    for (const char* file : {"new_dlls/libdevlink.so", "new_dlls/libx75port.so", "old_dlls/libdevlink.so",
                             "old_dlls/libx75port.so"}) {
        EXPECT_TRUE(fs::is_regular_file(Prefix() / file)) << file;
    }
    // The data folders hold what the source's data/ holds.
    for (const char* data : {"dat", "webpages", "Images", "sounds"}) {
        const fs::path source = fs::path(LINTOR_SOURCE_DIR) / "data" / data;
        for (const auto& e : fs::recursive_directory_iterator(source)) {
            if (!e.is_regular_file()) continue;
            const fs::path relative = fs::relative(e.path(), fs::path(LINTOR_SOURCE_DIR) / "data");
            EXPECT_TRUE(fs::is_regular_file(Prefix() / relative)) << relative;
        }
    }
}

// Each installed libdevlink.so finds the libx75port.so of its own pair.
TEST_F(InstallTest, EachLibraryPairLoadsFromItsFolder) {
    for (const char* pair : {"new_dlls", "old_dlls"}) {
        const fs::path library = Prefix() / pair / "libdevlink.so";
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        EXPECT_NE(::dlsym(handle, "TestThread"), nullptr) << pair;
        ::dlclose(handle);
    }
}

// Lintor reads its data files from the installed folder, shows its window
// and, at its first activation, writes dat/path.dat there.
TEST_F(InstallTest, InstalledLintorStartsHeadless) {
    const fs::path written = Prefix() / "dat" / "path.dat";
    fs::remove(written);
    QProcess lintor;
    Start(lintor, "Lintor");
    const bool started = RunsUntil(lintor, [&] { return fs::exists(written); });
    const std::string errors = lintor.readAllStandardError().toStdString();
    Stop(lintor);
    EXPECT_TRUE(started) << "exit " << lintor.exitCode() << ": " << errors;
}

// Firmware reads the defaults file, finds every export it calls in the
// library pair that the hardware choice put into the program folder, and
// shows its dialog with the installed pictures: the JPEG reader is loaded
// only for a picture that opened.
TEST_F(InstallTest, InstalledFirmwareStartsHeadless) {
    for (const char* library : {"libdevlink.so", "libx75port.so"})
        fs::copy_file(Prefix() / "new_dlls" / library, Prefix() / library, fs::copy_options::overwrite_existing);
    QProcess firmware;
    Start(firmware, "Firmware");
    const auto maps = [&] { return "/proc/" + std::to_string(firmware.processId()) + "/maps"; };
    const bool started = RunsUntil(firmware, [&] {
        std::ifstream in(maps());
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("imageformats/libqjpeg") != std::string::npos) return true;
        }
        return false;
    });
    const std::string errors = firmware.readAllStandardError().toStdString();
    Stop(firmware);
    EXPECT_TRUE(started) << "exit " << firmware.exitCode() << ": " << errors;
}

}  // namespace
