#pragma once
// Where a library announces its results: the stand-in for a window handle.
// post() must never block and never call back into the poster; a GUI program
// implements it by posting an event to its window.
#include <cstdint>

extern "C" {

struct MessageSink {
    void* context;
    void (*post)(void* context, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
};

}  // extern "C"

namespace platform {

inline void PostTo(const MessageSink* sink, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (sink != nullptr && sink->post != nullptr) sink->post(sink->context, message, wParam, lParam);
}

}  // namespace platform
