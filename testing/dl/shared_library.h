#pragma once
// Loading a built library as its callers do: dlopen by path, functions bound
// by name. A test that cannot load or bind fails loudly.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace testing_dl {

inline void* OpenLibrary(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(dlerror());
    return handle;
}

template <typename F>
void Bind(void* handle, F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (function == nullptr) throw std::runtime_error(std::string("missing export ") + name);
}

}  // namespace testing_dl
