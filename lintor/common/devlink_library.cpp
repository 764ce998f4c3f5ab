/*
 * Opens the library on the first Resolve and keeps each found address in bound_, so later calls
 * for that name skip the lookup. Failures to open or to find a function end in Fail, which does
 * not return, so callers need no null check.
 */
#include "lintor/common/devlink_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace lintor {

DevLinkLibrary::DevLinkLibrary(std::string libraryPath, std::string programName, FatalHandler onFatal)
    : path_(std::move(libraryPath)), programName_(std::move(programName)), onFatal_(std::move(onFatal)) {}

DevLinkLibrary::~DevLinkLibrary() {
    // Every pointer handed out by Get or Resolve is invalid from here on.
    if (handle_ != nullptr) ::dlclose(handle_);
}

void DevLinkLibrary::Fail(const std::string& message) {
    if (onFatal_) onFatal_(message + " " + programName_ + " cannot run without it and will close.");
    std::exit(kExitDevLinkMissing);
}

void* DevLinkLibrary::Resolve(const char* name) {
    if (auto it = bound_.find(name); it != bound_.end()) return it->second;
    if (handle_ == nullptr) {
        handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            Fail("The device link library " + path_ + " cannot be loaded" + (why ? std::string(": ") + why : "") +
                 ".");
        }
        // handle_ is already set, so a callback that itself calls Resolve does not open the
        // library again.
        if (onLoaded) onLoaded();
    }
    ::dlerror();
    void* fn = ::dlsym(handle_, name);
    if (fn == nullptr) Fail("The device link library " + path_ + " has no function " + name + ".");
    bound_.emplace(name, fn);
    return fn;
}

}  // namespace lintor
