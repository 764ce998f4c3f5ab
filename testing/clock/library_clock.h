#pragma once
// Puts a test's clock under a built shared library through the library's
// test clock hook (platform/test_clock_hook.h). A library built without the
// hook keeps the system clock: the test then waits in real time, only slower.
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "platform/test_clock_hook.h"

namespace testing_clock {

// Whether the library at `path` took `clock` (nullptr: the system clock again).
inline bool SetLibraryClock(const std::filesystem::path& path, platform::Clock* clock) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    auto hook = reinterpret_cast<decltype(&::LintorTestSetClock)>(dlsym(library, kTestClockHookExport));
    if (hook == nullptr) return false;
    hook(clock);
    return true;
}

// The same for libdevlink.so at `devlinkPath` and the libx75port.so beside it.
inline bool SetPairClock(const std::filesystem::path& devlinkPath, platform::Clock* clock) {
    const bool devlink = SetLibraryClock(devlinkPath, clock);
    const bool link = SetLibraryClock(devlinkPath.parent_path() / "libx75port.so", clock);
    return devlink && link;
}

}  // namespace testing_clock
