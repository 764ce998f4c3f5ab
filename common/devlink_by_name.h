#pragma once
// The device-link library of the program folder, shared by the main program
// and the Firmware program: opened the first time one of its functions is
// needed and bound by name, each function looked up once. A missing library
// or function goes to the fatal handler and ends the program: nothing may
// run on with a function that is not there. Only the functions of the
// programs' export tables can be bound (devlink_exports.h).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/devlink_exports.h"

namespace lintor {

inline constexpr const char* kDevLinkLibraryName = "libdevlink.so";
inline constexpr int kExitDevLinkMissing = 3;

inline constexpr const char* kEmptyFileText = "the file is empty";

// Why the library at `path` did not load: that the file is empty, or built
// for another computer, when it is, else the system loader's `loaderText`
// without the file's name it begins with.
std::string LibraryLoadError(const std::string& path, const char* loaderText);

// The functions a library lacks: "has no function X" or "has no functions
// X, Y"; `missing` is not empty.
std::string NoFunctionsText(const std::vector<const char*>& missing);

class DevLinkLibrary {
public:
    using FatalHandler = std::function<void(const std::string& message)>;

    // `libraryPath` is the library in the program folder; `programName`
    // names the program in the fatal message. When the handler returns, the
    // program ends with kExitDevLinkMissing.
    DevLinkLibrary(std::string libraryPath, std::string programName, FatalHandler onFatal);
    ~DevLinkLibrary();
    DevLinkLibrary(const DevLinkLibrary&) = delete;
    DevLinkLibrary& operator=(const DevLinkLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }

    // Runs once, right after the library was opened and before the function
    // asked for is looked up.
    std::function<void()> onLoaded;

    template <class Fn, class Export>
    Fn Get(Export id) {
        return reinterpret_cast<Fn>(Resolve(ExportName(id)));
    }

    // Opens the library and looks up every function of `table`, reporting
    // and ending nothing: the fatal message the first call would give (the
    // library that cannot be loaded, or every function it lacks), or
    // nothing when all are there.
    template <class Export>
    std::optional<std::string> Check(const ExportTable<Export>& table) {
        return Check(ExportNames(table));
    }

private:
    void* Resolve(const char* name);
    std::optional<std::string> Check(const std::vector<const char*>& names);
    // The message when the library cannot be opened, nothing once it is.
    std::optional<std::string> Open();
    std::string Closing(const std::string& message) const;
    [[noreturn]] void Fail(const std::string& message);

    std::string path_;
    std::string programName_;
    FatalHandler onFatal_;
    void* handle_ = nullptr;
    std::map<std::string, void*> bound_;
};

}  // namespace lintor
