/*
 * Works out a user folder from the environment: RuleOf maps the kind to a variable and a place
 * under home, UserBaseFolder tries the variable and then HOME, and ProgramFolder appends the
 * program's name. Nothing here creates the folder or looks for it on disk.
 */
#include "platform/user_folders.h"

#include <cstdlib>

namespace platform {

namespace fs = std::filesystem;

namespace {

struct FolderRule {
    const char* variable;
    const char* underHome;  // nullptr: no fallback
};

FolderRule RuleOf(UserFolder kind) {
    switch (kind) {
        case UserFolder::Config: return {"XDG_CONFIG_HOME", ".config"};
        case UserFolder::Data: return {"XDG_DATA_HOME", ".local/share"};
        case UserFolder::State: return {"XDG_STATE_HOME", ".local/state"};
        case UserFolder::Cache: return {"XDG_CACHE_HOME", ".cache"};
        case UserFolder::Runtime: return {"XDG_RUNTIME_DIR", nullptr};
    }
    return {"", nullptr};
}

std::optional<fs::path> AbsoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, as its first character is the terminator, so it leads to the
    // fallback like an unset or relative one.
    if (value == nullptr || *value != '/') return std::nullopt;
    return fs::path(value);
}

}  // namespace

std::optional<fs::path> UserBaseFolder(UserFolder kind) {
    const FolderRule rule = RuleOf(kind);
    if (auto folder = AbsoluteFromEnv(rule.variable)) return folder;
    if (rule.underHome == nullptr) return std::nullopt;
    auto home = AbsoluteFromEnv("HOME");
    if (!home) return std::nullopt;
    return *home / rule.underHome;
}

std::optional<fs::path> ProgramFolder(UserFolder kind) {
    auto base = UserBaseFolder(kind);
    if (!base) return std::nullopt;
    return *base / kProgramFolderName;
}

}  // namespace platform
