#pragma once
// libx75port.so as a caller sees it: loaded with dlopen from the program
// folder, its exports bound by name.
#include <stdexcept>
#include <string>

#include "testing/dl/shared_library.h"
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
    static X75Library Load(const char* path) {
        void* handle = testing_dl::OpenLibrary(path);
        X75Library l{};
        testing_dl::Bind(handle, l.Version, "Version");
        testing_dl::Bind(handle, l.GetDevices, "GetDevices");
        testing_dl::Bind(handle, l.GetDevName, "GetDevName");
        testing_dl::Bind(handle, l.GetNameOfClass, "GetNameOfClass");
        testing_dl::Bind(handle, l.GetBitmap, "GetBitmap");
        testing_dl::Bind(handle, l.CreateDevice, "CreateDevice");
        testing_dl::Bind(handle, l.CloseDevice, "CloseDevice");
        testing_dl::Bind(handle, l.EnableTracing, "EnableTracing");
        testing_dl::Bind(handle, l.GetSavedSignal, "GetSavedSignal");
        testing_dl::Bind(handle, l.SndSignal, "SndSignal");
        return l;
    }
};

}  // namespace x75::e2e
