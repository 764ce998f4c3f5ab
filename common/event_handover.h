#pragma once
// A result event is built on the device link's thread and read on the GUI
// thread; Qt's event queue orders the two under its own lock. Debian's Qt
// is built without ThreadSanitizer, which therefore cannot see that lock
// and would report every hand-over as a race. These marks state the
// hand-over the queue performs, so that the sanitizer still checks
// everything else we share across threads. In other builds they are empty.

#if defined(__SANITIZE_THREAD__)
#define LINTOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LINTOR_THREAD_SANITIZER 1
#endif
#endif

#ifdef LINTOR_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace lintor {

// On the posting thread, once the event is built and before it is posted.
inline void MarkEventPosted(const void* event) {
#ifdef LINTOR_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(event));
#else
    (void)event;
#endif
}

// On the receiving thread, before the event is read.
inline void MarkEventReceived(const void* event) {
#ifdef LINTOR_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(event));
#else
    (void)event;
#endif
}

}  // namespace lintor
