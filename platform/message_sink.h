#pragma once
/*
 * Where a library announces its results: the stand-in for a window handle.
 * post() must never block and never call back into the poster; a GUI program
 * implements it by posting an event to its window. Plain C, as it is part of
 * the libraries' public headers.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct MessageSink {
    void* context;
    void (*post)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
};
#ifndef __cplusplus
typedef struct MessageSink MessageSink;
#endif

#ifdef __cplusplus
}  // extern "C"

namespace platform {

inline void PostTo(const MessageSink* sink, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (sink != nullptr && sink->post != nullptr) sink->post(sink->context, message, wParam, lParam);
}

}  // namespace platform
#endif
