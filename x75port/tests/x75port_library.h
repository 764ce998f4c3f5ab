#pragma once
// libx75port.so as a caller sees it: loaded with dlopen from the program
// folder, its exports bound by name.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "x75port/x75port.h"

namespace x75::e2e {

struct X75Library {
    decltype(&::Version) Version;
    decltype(&::GetDevices) GetDevices;
    decltype(&::GetDevName) GetDevName;
    decltype(&::GetNameOfClass) GetNameOfClass;
    decltype(&::GetBitmap) GetBitmap;
    decltype(&::CreateDevice) CreateDevice;
    decltype(&::CloseDevice) CloseDevice;
    decltype(&::EnableTracing) EnableTracing;
    decltype(&::GetSavedSignal) GetSavedSignal;
    decltype(&::SndSignal) SndSignal;

    // The library stays loaded for the whole test program, as in a caller.
    static const X75Library& Get() {
        static const X75Library library = Load(LINTOR_X75PORT_LIBRARY);
        return library;
    }

private:
    template <typename F>
    static void Bind(void* handle, F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(handle, name));
        if (f == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    }
    static X75Library Load(const char* path) {
        void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw std::runtime_error(dlerror());
        X75Library l{};
        Bind(handle, l.Version, "Version");
        Bind(handle, l.GetDevices, "GetDevices");
        Bind(handle, l.GetDevName, "GetDevName");
        Bind(handle, l.GetNameOfClass, "GetNameOfClass");
        Bind(handle, l.GetBitmap, "GetBitmap");
        Bind(handle, l.CreateDevice, "CreateDevice");
        Bind(handle, l.CloseDevice, "CloseDevice");
        Bind(handle, l.EnableTracing, "EnableTracing");
        Bind(handle, l.GetSavedSignal, "GetSavedSignal");
        Bind(handle, l.SndSignal, "SndSignal");
        return l;
    }
};

}  // namespace x75::e2e
