/*
 * Opens a shared library on first need and finds its functions by name. Resolve and Check both go
 * through Open, which does the loading once. Resolve keeps each address it finds and ends the
 * process through Fail when something is absent; Check returns the same kind of closing message
 * and leaves the decision to its caller. The library stays open until the DevLinkLibrary is
 * destroyed, so addresses taken from it must not be used after that.
 */
#include "common/devlink_by_name.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/elf_identity.h"

namespace lintor {

std::string LibraryLoadError(const std::string& path, const char* loaderText) {
    // The system loader calls an empty file "too short"; it is no library at all.
    std::error_code error;
    // The error_code overloads do not throw; a path that is missing or is a folder falls through
    // to the checks below.
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 && !error)
        return kEmptyFileText;
    if (auto foreign = NotForThisComputer(path)) return *foreign;
    std::string why = loaderText != nullptr ? loaderText : "unknown error";
    // The loader's message starts with the file's name, which the caller gives already.
    const std::string named = path + ": ";
    if (why.compare(0, named.size(), named) == 0) why.erase(0, named.size());
    return why;
}

std::string NoFunctionsText(const std::vector<const char*>& missing) {
    std::string text = missing.size() == 1 ? "has no function " : "has no functions ";
    for (std::size_t i = 0; i < missing.size(); ++i) text += (i == 0 ? "" : ", ") + std::string(missing[i]);
    return text;
}

DevLinkLibrary::DevLinkLibrary(std::string libraryPath, std::string programName, FatalHandler onFatal)
    : path_(std::move(libraryPath)), programName_(std::move(programName)), onFatal_(std::move(onFatal)) {}

DevLinkLibrary::~DevLinkLibrary() {
    // Null when the library was never opened or failed to load.
    if (handle_ != nullptr) ::dlclose(handle_);
}

std::string DevLinkLibrary::Closing(const std::string& message) const {
    return message + " " + programName_ + " cannot run without it and will close.";
}

void DevLinkLibrary::Fail(const std::string& message) {
    if (onFatal_) onFatal_(Closing(message));
    std::exit(kExitDevLinkMissing);
}

std::optional<std::string> DevLinkLibrary::Open() {
    // Returning early keeps onLoaded to a single run. A failed load leaves handle_ null, so the
    // next call tries again.
    if (handle_ != nullptr) return std::nullopt;
    // RTLD_NOW makes unresolved symbols fail here instead of at some later call; RTLD_LOCAL keeps
    // the library's names out of other libraries' lookups.
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
        return "The device link library " + path_ + " cannot be loaded: " + LibraryLoadError(path_, ::dlerror()) + ".";
    // handle_ is already set, so a Get made inside the callback does not open the library again.
    if (onLoaded) onLoaded();
    return std::nullopt;
}

void* DevLinkLibrary::Resolve(const char* name) {
    if (auto it = bound_.find(name); it != bound_.end()) return it->second;
    // Fail does not return, so handle_ is valid from here on.
    if (auto cannot = Open()) Fail(*cannot);
    ::dlerror();
    void* fn = ::dlsym(handle_, name);
    if (fn == nullptr) Fail("The device link library " + path_ + " " + NoFunctionsText({name}) + ".");
    bound_.emplace(name, fn);
    return fn;
}

std::optional<std::string> DevLinkLibrary::Check(const std::vector<const char*>& names) {
    if (auto cannot = Open()) return Closing(*cannot);
    std::vector<const char*> missing;
    // Goes on past the first gap so that the message names all missing functions. Nothing is added
    // to bound_, so a later Get still does its own lookup.
    for (const char* name : names)
        if (::dlsym(handle_, name) == nullptr) missing.push_back(name);
    if (missing.empty()) return std::nullopt;
    return Closing("The device link library " + path_ + " " + NoFunctionsText(missing) + ".");
}

}  // namespace lintor
