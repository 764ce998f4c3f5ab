// The Qt programs' folders (QStandardPaths, and QSettings' user scope built
// on it) and the libraries' (platform/user_folders.h) are the same folders:
// with the XDG variables naming folders, and with only HOME to go by.
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_folders.h"
#include "testing/pty/pty.h"

namespace {

namespace fs = std::filesystem;
using platform::UserFolder;

struct Pair {
    UserFolder kind;
    const char* variable;
    QStandardPaths::StandardLocation location;
};

constexpr Pair kPairs[] = {
    {UserFolder::Config, "XDG_CONFIG_HOME", QStandardPaths::GenericConfigLocation},
    {UserFolder::Data, "XDG_DATA_HOME", QStandardPaths::GenericDataLocation},
    {UserFolder::Cache, "XDG_CACHE_HOME", QStandardPaths::GenericCacheLocation},
    {UserFolder::Runtime, "XDG_RUNTIME_DIR", QStandardPaths::RuntimeLocation},
};

// Keeps HOME and the pairs' variables as they were before the test.
class SavedEnvironment {
public:
    SavedEnvironment() {
        for (const char* name : Names()) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    static std::vector<const char*> Names() {
        std::vector<const char*> names{"HOME"};
        for (const Pair& pair : kPairs) names.push_back(pair.variable);
        return names;
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

fs::path QtFolder(QStandardPaths::StandardLocation location) {
    return fs::path(QStandardPaths::writableLocation(location).toStdString());
}

TEST(UserFoldersAgreement, VariablesNamingFoldersGiveTheSameFolders) {
    SavedEnvironment restore;
    testing_pty::TempFolder home;
    ::setenv("HOME", home.Path().c_str(), 1);
    for (const Pair& pair : kPairs) {
        const fs::path folder = home.Path() / (std::string("xdg-") + pair.variable);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);  // a runtime folder must be private
        ::setenv(pair.variable, folder.c_str(), 1);
        SCOPED_TRACE(pair.variable);
        EXPECT_EQ(platform::UserBaseFolder(pair.kind), folder);
        EXPECT_EQ(QtFolder(pair.location), folder);
    }
    // The user scope of QSettings, where the machine-wide and per-user keys live.
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, "Maker", "Program");
    EXPECT_EQ(fs::path(store.fileName().toStdString()), *platform::UserBaseFolder(UserFolder::Config) / "Maker/Program.ini");
}

TEST(UserFoldersAgreement, WithoutVariablesBothFallBackUnderHome) {
    SavedEnvironment restore;
    testing_pty::TempFolder home;
    ::setenv("HOME", home.Path().c_str(), 1);
    for (const Pair& pair : kPairs) {
        if (pair.kind == UserFolder::Runtime) continue;  // only the session names one (Qt invents one in /tmp)
        ::unsetenv(pair.variable);
        SCOPED_TRACE(pair.variable);
        const auto folder = platform::UserBaseFolder(pair.kind);
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, QtFolder(pair.location));
        EXPECT_EQ(folder->string().rfind(home.Path().string() + "/", 0), 0u) << *folder;
    }
}

}  // namespace
