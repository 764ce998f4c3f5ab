#pragma once
// The device-link library of the program folder, shared by the main program
// and the Firmware program: opened the first time one of its functions is
// needed and bound by name, each function looked up once. A missing library
// or function goes to the fatal handler and ends the program: nothing may
// run on with a function that is not there.
#include <functional>
#include <map>
#include <string>

namespace lintor {

inline constexpr const char* kDevLinkLibraryName = "libdevlink.so";
inline constexpr int kExitDevLinkMissing = 3;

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

    const std::string& Path() const { return path_; }
    bool Loaded() const { return handle_ != nullptr; }

    // Runs once, right after the library was opened and before the function
    // asked for is looked up.
    std::function<void()> onLoaded;

    template <class Fn>
    Fn Get(const char* name) {
        return reinterpret_cast<Fn>(Resolve(name));
    }
    void* Resolve(const char* name);

private:
    [[noreturn]] void Fail(const std::string& message);

    std::string path_;
    std::string programName_;
    FatalHandler onFatal_;
    void* handle_ = nullptr;
    std::map<std::string, void*> bound_;
};

}  // namespace lintor
