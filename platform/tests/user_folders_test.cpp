/*
 * Runs ProgramFolder through a table of environments and compares each result with the expected
 * path or with none. Every case clears all six variables, sets its own variable and HOME, then
 * asks; one Environment object saves the process's values first and puts them back at the end. The
 * environment belongs to the whole process, so nothing else may change it meanwhile.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                      "XDG_RUNTIME_DIR"};

// Sets the variables of one case (nullptr: unset) and restores them after.
class Environment {
public:
    Environment() {
        for (const char* name : kVariables) {
            const char* v = std::getenv(name);
            // A later setenv or unsetenv may invalidate getenv's pointer, so the text is copied;
            // nullopt keeps an unset variable apart from an empty one.
            saved_.push_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    // Relies on saved_ having the order of kVariables, so that index i pairs a name with its
    // value. A variable that was unset is unset again, not left empty.
    ~Environment() {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) Set(kVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    static void Set(const char* name, const char* value) {
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

struct Case {
    UserFolder kind;
    const char* variable;
    const char* value;  // of the kind's variable
    const char* home;
    const char* expected;  // nullptr: none
};

TEST(UserFolders, VariableWinsElseHomeElseNone) {
    const Case cases[] = {
        {UserFolder::Config, "XDG_CONFIG_HOME", "/cfg", "/home/u", "/cfg/lintor"},
        {UserFolder::Config, "XDG_CONFIG_HOME", nullptr, "/home/u", "/home/u/.config/lintor"},
        {UserFolder::Config, "XDG_CONFIG_HOME", "relative", "/home/u", "/home/u/.config/lintor"},
        {UserFolder::Data, "XDG_DATA_HOME", "/d", "/home/u", "/d/lintor"},
        {UserFolder::Data, "XDG_DATA_HOME", nullptr, "/home/u", "/home/u/.local/share/lintor"},
        {UserFolder::State, "XDG_STATE_HOME", "/st", "/home/u", "/st/lintor"},
        {UserFolder::State, "XDG_STATE_HOME", "", "/home/u", "/home/u/.local/state/lintor"},
        {UserFolder::Cache, "XDG_CACHE_HOME", "/c", nullptr, "/c/lintor"},
        {UserFolder::Cache, "XDG_CACHE_HOME", nullptr, "/home/u", "/home/u/.cache/lintor"},
        {UserFolder::Cache, "XDG_CACHE_HOME", nullptr, nullptr, nullptr},
        {UserFolder::State, "XDG_STATE_HOME", nullptr, "", nullptr},
        {UserFolder::Runtime, "XDG_RUNTIME_DIR", "/run/user/7", "/home/u", "/run/user/7/lintor"},
        {UserFolder::Runtime, "XDG_RUNTIME_DIR", nullptr, "/home/u", nullptr},
    };
    Environment restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)") + " HOME=" +
                     (c.home ? c.home : "(unset)"));
        // Without this a value from the previous case could answer for this one: Runtime with no
        // variable must give none right after /run/user/7 was set.
        for (const char* name : kVariables) ::unsetenv(name);
        Environment::Set(c.variable, c.value);
        Environment::Set("HOME", c.home);
        const auto folder = ProgramFolder(c.kind);
        if (c.expected == nullptr)
            EXPECT_FALSE(folder);
        else
            EXPECT_EQ(folder, fs::path(c.expected));
    }
}

}  // namespace
}  // namespace platform
